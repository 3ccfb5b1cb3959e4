// The driver's text-renderer callbacks. Captions are drawn from picture
// layers, so a read is answered without pictures.
#include <cstdlib>
#include <set>

#include "helper/tyx_logger.h"
#include "module/codec/render/tyx_web_text.h"
#include "tyxConsumer/tyxConsumer.h"

// Opening, like seeking and closing, keeps no state here: each read is answered from its request
// alone.
int64_t TyxConsumer::onTextOpen() { return 0; }

TYXTextFrame* TyxConsumer::onTextRead(const char* sourceId, void* context,
                                      TYXTextRequest* request) {
  (void)sourceId;
  // Without a context, a request or a positive count the answer is null; any other request gets an
  // allocated frame unless memory runs out.
  if (context == nullptr || request == nullptr || request->count <= 0) return nullptr;
  std::set<int32_t> ids;
  const int32_t count = request->count < kTYXTextMaxEntries ? request->count : kTYXTextMaxEntries;
  for (int32_t i = 0; i < count; ++i) {
    // Ids of 0 or less are dropped and repeats collapse, so entries 7, 7, 0 and 9 leave two ids
    // and two log lines below.
    if (request->entries[i].id > 0) ids.insert(request->entries[i].id);
  }
  // calloc zeroes the whole frame, so only ref and count are set before it goes to the caller.
  TYXTextFrame* answer = static_cast<TYXTextFrame*>(std::calloc(1, sizeof(TYXTextFrame)));
  TYXTextFrameRef* ref = static_cast<TYXTextFrameRef*>(std::malloc(sizeof(TYXTextFrameRef)));
  if (answer == nullptr || ref == nullptr) {
    // free accepts null, so both calls are right whichever allocation failed.
    std::free(answer);
    std::free(ref);
    return nullptr;
  }
  *ref = 1;
  answer->ref = ref;
  for (size_t i = 0; i < ids.size(); ++i) TYX_LOG(4, "why get null imageData.");
  answer->count = 0;
  return answer;
}

int64_t TyxConsumer::onTextSeek() { return 0; }

void TyxConsumer::onTextClose(const char* sourceId) { (void)sourceId; }

void TyxConsumer::onTextFree(void* freeRequest, int32_t flag) {
  const TYXTextFreeRequest* request = static_cast<const TYXTextFreeRequest*>(freeRequest);
  // The request is only read for the log; nothing is released here.
  if (flag != 0 && request != nullptr && request->count != 0) {
    TYX_LOG(1, formatLog("free id count:%d", static_cast<int32_t>(request->count)));
  }
}
