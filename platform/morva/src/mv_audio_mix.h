// The sound of an export: each clip's audio decoded, resampled to the output
// rate in stereo, given its speed, volumes and envelopes, and mixed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace morva {

// A gain ramp over output samples [start, end).
struct Envelope {
  int64_t start = 0;
  int64_t end = 0;
  int32_t transfer = 0;  // 1 in, 2 out, other: hold gainMax
  int32_t curve = 0;     // 0 linear, 1 quadratic, 2 square root
  float gainMin = 0.f;   // fractions of 1
  float gainMax = 1.f;
  // Gain at output sample s (1 outside the ramp).
  float at(int64_t s) const;
};

struct AudioClipPlan {
  std::string path;
  int64_t srcInUs = 0;
  int64_t srcOutUs = 0;
  int64_t start = 0;   // output samples
  int64_t length = 0;  // output samples
  double speed = 1.0;  // clip speed x timeline speed
  bool keepTone = false;
  int32_t loopMode = 0;
  float gain = 1.f;  // clip x track x timeline volume
  std::vector<Envelope> envelopes;
};

class AheadReader;

// Mixes the planned clips block by block. Each clip's sound is decoded ahead
// on a thread of its own, started shortly before the clip and ended after it.
class AudioMixer {
 public:
  AudioMixer(std::vector<AudioClipPlan> plans, int rate);
  ~AudioMixer();
  // Mixes samples [pos, pos + n) into two planar float channels.
  // Returns false on a decoding failure (logged).
  bool mix(int64_t pos, int n, float* left, float* right);

 private:
  std::vector<AudioClipPlan> plans_;
  std::vector<std::unique_ptr<AheadReader>> readers_;
  int rate_;
  std::vector<float> tmpL_, tmpR_;
};

}  // namespace morva
