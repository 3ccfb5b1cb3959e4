/*
 * Sends thumbnail requests to the editing library and routes its answers to the caller's two
 * callbacks. The constructor or init() makes the handle, setCallbacks() stores where results go,
 * and request() passes this object as the user pointer, which onLibraryPicture casts back to reach
 * onThumbnailDataCB. Pictures and statuses are both tagged with requestCounter_. After release()
 * the task needs init() and setCallbacks() again before it can deliver anything.
 */
#include "module/ThumbnailWave/thumbnailTask.h"

#include "helper/tyx_logger.h"
#include "libmorva.h"

namespace {

constexpr const char* kModule = "Thumbnail";
constexpr int32_t kCacheSize = 300;

void onLibraryPicture(void*, const mv_thumbnail_picture* picture, int32_t status, void* user) {
  if (user) static_cast<ThumbnailTask*>(user)->onThumbnailDataCB(picture, status);
}

}  // namespace

ThumbnailTask::ThumbnailTask(const std::string& path) : path_(path) {
  handle_ = mv_thumbnail_new(kCacheSize);
  TYX_MLOG(2, kModule, "create ThumbnailTask for file, path[%s]", path_.c_str());
}

ThumbnailTask::~ThumbnailTask() { release(); }

bool ThumbnailTask::init() {
  if (!handle_) handle_ = mv_thumbnail_new(kCacheSize);
  return true;
}

void ThumbnailTask::setCallbacks(ThumbnailDataFn data, ThumbnailStatusFn status) {
  dataCallback_ = data;
  statusCallback_ = status;
}

int32_t ThumbnailTask::request(int32_t width, int32_t height, int32_t start, int32_t end,
                               int32_t count, int32_t format) {
  mv_thumbnail_request req{};
  req.path = path_.c_str();
  req.width = width;
  req.height = height;
  req.start = start;
  req.end = end;
  req.count = count;
  req.reserved_36 = 0;
  req.reserved_40 = 1;
  req.format = format;
  req.reserved_text = "";
  req.callback = onLibraryPicture;
  req.reserved_64 = nullptr;
  req.user = this;
  req.reserved_80 = 0;
  // Without a handle the result is -1, yet the counter below still rises, so a refused request
  // uses up a number too.
  const int32_t result = handle_ ? mv_thumbnail_get(handle_, &req) : -1;
  ++requestCounter_;
  return result;
}

int32_t ThumbnailTask::stop() {
  if (!handle_) return 1;
  TYX_MLOG(2, kModule, "thumbnail cancel");
  mv_thumbnail_cancel(handle_);
  return 0;
}

int32_t ThumbnailTask::freeCache() {
  if (!handle_) return 1;
  mv_thumbnailCache_free(handle_);
  return 0;
}

// Nulling the handle lets the destructor run after an explicit release() without freeing the maker
// twice.
void ThumbnailTask::release() {
  TYX_MLOG(2, kModule, "release ThumbnailTask");
  if (handle_) mv_thumbnail_free(handle_);
  handle_ = nullptr;
  dataCallback_ = nullptr;
  statusCallback_ = nullptr;
}

void ThumbnailTask::onThumbnailDataCB(const void* record, int32_t status) {
  const auto* picture = static_cast<const mv_thumbnail_picture*>(record);
  // Statuses above 1, a missing record and an unset data callback all end in the status callback
  // alone.
  if (!dataCallback_ || status > 1 || !picture) {
    onThumbnailStatusCB(status);
    return;
  }
  TYX_MLOG(2, kModule, "on thumbnail data callback, status[%d] index[%d] len[%d]", status,
           picture->index, picture->size);
  dataCallback_(requestCounter_, picture->index, picture->data, picture->size, picture->width,
                picture->height, picture->time);
  // Status 1 reaches both callbacks, data first, so the caller holds the last picture before it
  // hears of the end.
  if (status == 1) onThumbnailStatusCB(1);
}

void ThumbnailTask::onThumbnailStatusCB(int32_t status) {
  TYX_MLOG(2, kModule, "on thumbnail status callback, status[%d]", status);
  if (statusCallback_) statusCallback_(requestCounter_, status);
}
