// Records of the project model: what the project readers fill and the export driver reads.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

struct TYXRenderInfo;

// Which keys the clip detail reader takes from an element.
enum ClipDetailKind : uint32_t {
  CLIP_DETAIL_CLIP = 0,
  CLIP_DETAIL_FILTER = 1,
  CLIP_DETAIL_AUDIO = 2,
  CLIP_DETAIL_PIP = 3,
  CLIP_DETAIL_TEXT = 4,
};

// Colour adjustment of a clip ("frame_adjust1").
struct TyxFrameAdjust {
  double brightness = 0;
  double contrast = 0;
  double exposure = 0;
  double offset = 0;
  double saturation = 0;
  double vibrance = 0;
  double temperature = 0;
  double hue = 0;
  double tint = 0;
  double dispersion = 0;
  double vignette = 0;
  double fade = 0;
  double highlight = 0;
  double shadow = 0;
};

// One effect pass of a frame effect ("play_list").
struct TyxEffectPlayItem {
  int32_t item = -1;
  std::string filterName;
};

// One picture composited over the frame by a frame effect ("pipList").
struct TyxEffectItem {
  std::string mediaPath;
  std::string alignName;
  std::string blendType;
  std::string blendIntensity;
  int32_t item = -1;
  bool loop = false;
  int32_t clipHeight = -1;
  int32_t clipWidth = -1;
};

// A full-frame effect of an effect sticker ("frame_effect").
struct TyxFrameEffect {
  std::string effectName;
  double intensity = 0;
  std::list<TyxEffectPlayItem> playItems;
  std::list<TyxEffectItem> effectItems;
};

// One glyph box of a word-by-word caption effect.
struct WordBox {
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;
};

// The detail record of every project element.
struct ProjectClip {
  std::string kind;
  bool watermark = false;
  std::string mirrorDirection;
  double angle = 0;
  double centerX = 0;
  double centerY = 0;
  double clipWidth = 0;
  double clipHeight = 0;
  int32_t frameWidth = 0;
  int32_t frameHeight = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t pngWidth = 0;
  int32_t pngHeight = 0;
  int32_t leftAlpha = 0;
  double clipLeft = 0;
  double clipRight = 0;
  double clipTop = 0;
  double clipBottom = 0;
  double translateX = 0;
  double translateY = 0;
  int32_t animInType = 0;
  int32_t animOutType = 0;
  int32_t animLoopType = 0;
  double animInTime = 0;
  double animOutTime = 0;
  double animFrame = 0;
  double animSpeed = 0;
  double camber = 0;
  std::vector<int32_t> wordRows;
  std::vector<int32_t> wordSizes;
  std::vector<WordBox> wordBoxes;
  double noPaddingWidth = 0;
  double noPaddingHeight = 0;
  double scaleFactor = 0;
  double rotateDeg = 0;
  int32_t fadeInTime = 0;
  int32_t fadeOutTime = 0;
  int32_t inflexionType = 0;
  double pitchShift = 0;
  int32_t volume = 0;
  double dbSpeed = 0;
  int32_t layerCombine = 0;
  int32_t layerIntensity = 0;
  int32_t bgType = 0;
  std::string bgColor;
  int32_t cutToType = 0;
  int32_t cutToTime = 0;
  double speed = 0;
  bool keepTone = false;
  bool frameAdjustExist = false;
  // Shared by every copy of the record; null when the clip has no adjustment.
  std::shared_ptr<TyxFrameAdjust> frameAdjust;
  std::string animJsonSrc;
  std::string animType;
  std::string animFilterName;
  double animTime = 0;
  bool isText = false;
  std::string fontFamily;
  std::string fontTypefacePath;
  std::string fontLocalPath;
  std::string text;
  std::string textAlign;
  int32_t fontSize = 0;
  bool textBold = false;
  bool textItalic = false;
  bool textUnderline = false;
  int32_t fontOutlineSize = 0;
  double fontProjectionAlpha = 0;
  std::string fontProjectionColor;
  int32_t fontProjectionWidth = 0;
  int32_t fontProjectionX = 0;
  int32_t fontProjectionY = 0;
  double letterSpacing = 0;
  double lineHeight = 0;
  std::string textContent;
  std::string fontOutlineColor;
  std::string fontColor;
  std::string textJsonPropertyPath;
  double backgroundAlpha = 0;
  int32_t backgroundRadius = 0;
  double fontAlpha = 0;
  std::string backgroundColor;

  // Sets the general part to the detail reader's starting values; keeps `kind`,
  // `bgType`, `animType`, the word-effect lists and the text part.
  void reset();
};

// A main clip, audio item, picture-in-picture or caption.
struct TyxClipItem {
  int32_t mediaType = 0;
  int32_t index = 0;
  std::string kind;
  std::string path;
  std::string originUrl;
  std::string maskPath;
  std::string altPath;
  int32_t originalDuration = 0;
  std::string originName;
  int32_t timelineStart = 0;
  int32_t timelineEnd = 0;
  int32_t sourceIn = 0;
  int32_t sourceOut = 0;
  int32_t level = 0;
  int32_t trimNeeded = 0;
  bool isLoop = false;
  int32_t loopMode = -1;
  int32_t sourceDuration = 0;
  // Made and owned by the export driver; null after reading.
  TYXRenderInfo* baseLayer = nullptr;
  ProjectClip detail;
};

// An effect or mosaic sticker.
struct TyxStickerItem {
  std::string stickerName;
  std::string effectName;
  int32_t timelineStart = 0;
  int32_t timelineEnd = 0;
  int32_t sourceIn = 0;
  int32_t sourceOut = 0;
  std::string specialImage;
  // Shared by every copy of the item; null when the sticker has no frame effect.
  std::shared_ptr<TyxFrameEffect> frameEffect;
  ProjectClip detail;
};

// A font that a caption needs and that is not yet in the fonts folder.
struct TyxFontRecord {
  std::string family;
  std::string subFamily;
  std::string typefacePath;
  std::string localPath;
  int32_t state = 0;
};

// Output settings and project flags.
struct TyxProjectHeader {
  int32_t surfaceWidth = 0;
  int32_t surfaceHeight = 0;
  int32_t videoWidth = 0;
  int32_t videoHeight = 0;
  int32_t outputWidth = 0;
  int32_t outputHeight = 0;
  int32_t outputBitrate = 0;
  int32_t outputAudioBitrate = 0;
  int32_t outputSampleRate = 0;
  int32_t outputFps = 0;
  int32_t isBusiness = 0;
  int32_t legacyVersion = 0;
  bool addCover = false;
  std::string outputPath;
  std::string draftSource;
};
