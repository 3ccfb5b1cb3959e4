/*
 * Packs a caption's style and text, together with the video and surface sizes, into one JSON
 * object with short fixed keys. The canvas text code passes the result to updateTextDocument()
 * under the same id that is written here.
 */
#include "tyxConsumer/tyxCaptionBuilder.h"

#include <json/json.h>

std::string captionDocument(int32_t id, const ProjectClip& d, const TyxProjectHeader& header) {
  Json::Value doc;
  doc["id"] = id;
  doc["task_status"] = 0;
  doc["b1"] = d.backgroundAlpha;
  doc["b2"] = d.backgroundColor;
  doc["b3"] = d.backgroundRadius;
  doc["c1"] = d.animInType;
  doc["f1"] = d.fontAlpha;
  doc["f2"] = d.fontColor;
  doc["f3"] = d.fontFamily;
  doc["f4"] = d.fontOutlineColor;
  doc["f5"] = d.fontOutlineSize;
  doc["f6"] = d.fontProjectionAlpha;
  doc["f7"] = d.fontProjectionColor;
  doc["f8"] = d.fontProjectionWidth;
  doc["f9"] = d.fontProjectionX;
  doc["f10"] = d.fontProjectionY;
  doc["f11"] = d.fontSize;
  doc["f12"] = d.fontTypefacePath;
  doc["l1"] = d.letterSpacing;
  doc["l2"] = d.lineHeight;
  doc["t1"] = d.textContent;
  doc["t2"] = d.textAlign;
  doc["t3"] = d.textBold;
  doc["t4"] = d.textItalic;
  doc["t5"] = d.textJsonPropertyPath;
  doc["t6"] = d.textUnderline;
  // Height comes under v1 and width under v2, not in the usual width-first order.
  doc["v1"] = header.videoHeight;
  doc["v2"] = header.videoWidth;
  doc["w1"] = header.surfaceWidth;
  // Default settings give indented text over several lines.
  Json::StreamWriterBuilder writer;
  return Json::writeString(writer, doc);
}
