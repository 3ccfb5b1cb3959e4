#include "mv_media_cache.h"

#include <sys/stat.h>

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "mv_log.h"
#include "mv_probe.h"

namespace morva {
namespace {

// Enough for the stills of a busy project; the least recently used go first.
constexpr size_t kMaxProbes = 1024;

// Demuxers whose header names every stream, so that an open can take the
// rest of the stream facts from an earlier probe: packets read after either
// kind of open are the same. Others (Matroska, whose timestamps depend on
// the reading ahead, MPEG-TS, raw streams...) read their facts on every open.
// The picture readers never find a second stream, header or not.
bool factsReusable(const AVFormatContext* fmt) {
  static const struct {
    const char* name;
    bool oneStream;
  } kDemuxers[] = {{"mov,mp4,m4a,3gp,3g2,mj2", false},
                   {"wav", false},
                   {"image2", true},
                   {"png_pipe", true},
                   {"jpeg_pipe", true}};
  if (!fmt->iformat) return false;
  for (const auto& d : kDemuxers) {
    if (std::strcmp(fmt->iformat->name, d.name) == 0) {
      return d.oneStream || !(fmt->ctx_flags & AVFMTCTX_NOHEADER);
    }
  }
  return false;
}

struct FileKey {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t modifiedNs = 0;
  bool operator==(const FileKey& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && modifiedNs == o.modifiedNs;
  }
};

// The key of a local regular file. False for network addresses and for what
// stat refuses: those are never kept, and the open reports them as before.
bool fileKey(const std::string& path, FileKey* key) {
  if (isNetworkAddress(path)) return false;
  const std::string local = path.rfind("file:", 0) == 0 ? path.substr(5) : path;
  struct stat st {};
  if (::stat(local.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  key->dev = st.st_dev;
  key->ino = st.st_ino;
  key->size = st.st_size;
  key->modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

struct ParametersFreer {
  void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};

// A stream as avformat_find_stream_info left it.
struct StreamFacts {
  std::unique_ptr<AVCodecParameters, ParametersFreer> par;
  AVRational timeBase{0, 1};
  AVRational avgFrameRate{0, 1};
  AVRational realFrameRate{0, 1};
  AVRational sampleAspect{0, 1};
  int64_t startTime = AV_NOPTS_VALUE;
  int64_t duration = AV_NOPTS_VALUE;
  int64_t frames = 0;
  int disposition = 0;
};

struct Probe {
  mv_media_info info;
  bool reusable = false;
  int64_t startTime = AV_NOPTS_VALUE;
  int64_t duration = AV_NOPTS_VALUE;
  int64_t bitRate = 0;
  std::vector<StreamFacts> streams;
};
using ProbePtr = std::shared_ptr<const Probe>;

// The probe of an input whose stream facts were read, described in `info`.
ProbePtr capture(const AVFormatContext* fmt, const mv_media_info& info) {
  auto p = std::make_shared<Probe>();
  p->info = info;
  p->reusable = factsReusable(fmt);
  p->startTime = fmt->start_time;
  p->duration = fmt->duration;
  p->bitRate = fmt->bit_rate;
  for (unsigned i = 0; p->reusable && i < fmt->nb_streams; ++i) {
    const AVStream* st = fmt->streams[i];
    StreamFacts f;
    f.par.reset(avcodec_parameters_alloc());
    if (!f.par || avcodec_parameters_copy(f.par.get(), st->codecpar) < 0) {
      p->reusable = false;
      break;
    }
    f.timeBase = st->time_base;
    f.avgFrameRate = st->avg_frame_rate;
    f.realFrameRate = st->r_frame_rate;
    f.sampleAspect = st->sample_aspect_ratio;
    f.startTime = st->start_time;
    f.duration = st->duration;
    f.frames = st->nb_frames;
    f.disposition = st->disposition;
    p->streams.push_back(std::move(f));
  }
  if (!p->reusable) p->streams.clear();
  return p;
}

// Gives the freshly opened `fmt` the stream facts of `p`; false (nothing
// changed) when its header does not show the same streams.
bool applyFacts(const Probe& p, AVFormatContext* fmt) {
  if (!p.reusable || !factsReusable(fmt) || fmt->nb_streams != p.streams.size()) return false;
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    const AVCodecParameters* now = fmt->streams[i]->codecpar;
    const StreamFacts& f = p.streams[i];
    if (now->codec_type != f.par->codec_type || now->codec_id != f.par->codec_id ||
        av_cmp_q(fmt->streams[i]->time_base, f.timeBase) != 0) {
      return false;
    }
  }
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    AVStream* st = fmt->streams[i];
    const StreamFacts& f = p.streams[i];
    if (avcodec_parameters_copy(st->codecpar, f.par.get()) < 0) return false;
    st->avg_frame_rate = f.avgFrameRate;
    st->r_frame_rate = f.realFrameRate;
    st->sample_aspect_ratio = f.sampleAspect;
    st->start_time = f.startTime;
    st->duration = f.duration;
    st->nb_frames = f.frames;
    st->disposition = f.disposition;
  }
  fmt->start_time = p.startTime;
  fmt->duration = p.duration;
  fmt->bit_rate = p.bitRate;
  return true;
}

class ProbeCache {
 public:
  // The kept probe of `path` when `key` still matches it. Otherwise null, and
  // the caller now probes the file and must call release(); others asking
  // for the same path meanwhile wait for that probe.
  ProbePtr claim(const std::string& path, const FileKey& key) {
    std::unique_lock<std::mutex> lk(mu_);
    auto it = entries_.find(path);
    while (it != entries_.end() && it->second.busy) {
      cv_.wait(lk);
      it = entries_.find(path);
    }
    if (it == entries_.end()) it = entries_.emplace(path, Entry()).first;
    Entry& e = it->second;
    if (e.probe && e.key == key) {
      e.used = ++clock_;
      return e.probe;
    }
    e.busy = true;
    return nullptr;
  }

  // Ends a claim: keeps `probe` for `key`, or forgets the path when null.
  void release(const std::string& path, const FileKey& key, ProbePtr probe) {
    {
      std::lock_guard<std::mutex> lk(mu_);
      auto it = entries_.find(path);
      if (probe && it != entries_.end()) {
        it->second.busy = false;
        it->second.key = key;
        it->second.probe = std::move(probe);
        it->second.used = ++clock_;
      } else if (it != entries_.end()) {
        entries_.erase(it);
      }
      evict();
    }
    cv_.notify_all();
  }

 private:
  struct Entry {
    FileKey key;
    ProbePtr probe;
    uint64_t used = 0;
    bool busy = false;
  };

  void evict() {
    while (entries_.size() > kMaxProbes) {
      auto oldest = entries_.end();
      for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (!it->second.busy && (oldest == entries_.end() || it->second.used < oldest->second.used)) {
          oldest = it;
        }
      }
      if (oldest == entries_.end()) return;
      entries_.erase(oldest);
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, Entry> entries_;
  uint64_t clock_ = 0;
};

ProbeCache& cache() {
  static ProbeCache* c = new ProbeCache();  // used by threads until exit
  return *c;
}

// A lookup of one file: the kept probe, or the right to make it.
class Lookup {
 public:
  explicit Lookup(const std::string& path) : path_(path) {
    kept_ = fileKey(path, &key_);
    if (kept_) {
      found_ = cache().claim(path, key_);
      claimed_ = !found_;
    }
  }
  ~Lookup() {
    if (claimed_) cache().release(path_, key_, std::move(made_));
  }
  Lookup(const Lookup&) = delete;
  Lookup& operator=(const Lookup&) = delete;

  const ProbePtr& found() const { return found_; }
  // Keeps what a probe of the opened `fmt` found.
  void keep(const AVFormatContext* fmt, const mv_media_info& info) {
    if (claimed_) made_ = capture(fmt, info);
  }

 private:
  std::string path_;
  FileKey key_;
  bool kept_ = false;
  bool claimed_ = false;
  ProbePtr found_;
  ProbePtr made_;
};

void warnWithoutDuration(const std::string& path, const mv_media_info& info) {
  if (info.kind != 2 && info.duration <= 0) log(3, "probe: '%s' reports no duration", path.c_str());
}

}  // namespace

int32_t probeMedia(const std::string& path, mv_media_info* info) {
  *info = mv_media_info();
  Lookup lookup(path);
  if (lookup.found()) {
    *info = lookup.found()->info;
    warnWithoutDuration(path, *info);
    return MV_OK;
  }
  int err = 0;
  FormatPtr fmt = openInput(path, &err);
  if (!fmt) {
    log(4, "probe: cannot open '%s': %s", path.c_str(), averr(err).c_str());
    return MV_E_OPEN;
  }
  const int32_t status = describeMedia(fmt.get(), path, info, true);
  if (status != MV_OK) return status;
  lookup.keep(fmt.get(), *info);
  warnWithoutDuration(path, *info);
  return MV_OK;
}

FormatPtr openMedia(const std::string& path, int* err) {
  Lookup lookup(path);
  if (!lookup.found()) {
    FormatPtr fmt = openInput(path, err);
    mv_media_info info;
    if (fmt && describeMedia(fmt.get(), path, &info, false) == MV_OK) lookup.keep(fmt.get(), info);
    return fmt;
  }
  FormatPtr fmt = openInputHeader(path, err);
  if (!fmt || applyFacts(*lookup.found(), fmt.get())) return fmt;
  const int r = avformat_find_stream_info(fmt.get(), nullptr);
  if (r < 0) {
    if (err) *err = r;
    return nullptr;
  }
  return fmt;
}

}  // namespace morva
