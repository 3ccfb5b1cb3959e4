/*
 * Decides which file a clip is read from, and checks that text captions have their picture sizes.
 */
#include "tyxConsumer/tyxClipSource.h"

#include <memory>

#include "helper/tyx_logger.h"
#include "module/tyx_tools.h"

namespace {

// Both sides above this ask for the original media rather than its proxy.
constexpr int32_t kProxySide = 720;

}  // namespace

std::string chooseClipSource(const TyxProjectHeader* header, int32_t mediaType,
                             const std::string& path, const std::string& originUrl,
                             const std::string& altPath) {
  // Without an origin even a set altPath is ignored.
  if (originUrl.empty()) return path;
  if (!altPath.empty()) return altPath;
  if (path.empty()) return path;
  // An origin starting with "http" is not used as the source; the given path is.
  if (originUrl.compare(0, 4, "http") == 0) return path;
  if (mediaType == 2) return originUrl;
  if (header && header->outputWidth > kProxySide && header->outputHeight > kProxySide) {
    // The file is probed only when the output is large enough. An output of 1280x720 keeps the
    // path, since 720 is not above the limit; 1920x1080 output with an origin of that size takes
    // the origin.
    const std::unique_ptr<TYXFileInfo> info(getFileInfo(originUrl.c_str()));
    if (info && info->width > kProxySide && info->height > kProxySide) return originUrl;
  }
  return path;
}

bool captionPicturesReady(const TyxProjectHeader& header, const std::vector<TyxClipItem>& items) {
  if (header.videoWidth <= 0 || header.videoHeight <= 0 || header.surfaceWidth <= 0) {
    TYX_LOG(4, "drop text, view size <= 0.");
    return false;
  }
  bool ready = true;
  // Runs through all items rather than stopping at the first, so each missing picture is logged.
  // Captions with empty text do not count.
  for (const TyxClipItem& item : items) {
    const ProjectClip& detail = item.detail;
    if (item.kind == "SubtitleSticker" && detail.isText &&
        (detail.pngWidth <= 0 || detail.pngHeight <= 0) && !detail.textContent.empty()) {
      TYX_LOG(4, "Subtitle image not ready");
      ready = false;
    }
  }
  if (!ready) {
    TYX_LOG(4, "Subtitle image canvas < 0");
    return false;
  }
  return true;
}
