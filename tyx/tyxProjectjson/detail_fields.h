// Tables of detail keys: one entry per project key, read into one ProjectClip field.
#pragma once

#include <json/json.h>

#include <cstddef>
#include <string>

#include "defs/tyx_project_defs.h"

struct DetailField {
  enum Read { INT, DOUBLE, TEXT, BOOLEAN, NON_ZERO };

  const char* key;
  Read read;
  double def;
  int32_t ProjectClip::*intField;
  double ProjectClip::*doubleField;
  std::string ProjectClip::*textField;
  bool ProjectClip::*boolField;
};

// An integer key with its default.
constexpr DetailField intKey(const char* key, int32_t def, int32_t ProjectClip::*field) {
  return {key, DetailField::INT, static_cast<double>(def), field, nullptr, nullptr, nullptr};
}
// A real key with its default.
constexpr DetailField doubleKey(const char* key, double def, double ProjectClip::*field) {
  return {key, DetailField::DOUBLE, def, nullptr, field, nullptr, nullptr};
}
// A text key with an empty default.
constexpr DetailField textKey(const char* key, std::string ProjectClip::*field) {
  return {key, DetailField::TEXT, 0, nullptr, nullptr, field, nullptr};
}
// True only for a JSON boolean true.
constexpr DetailField boolKey(const char* key, bool ProjectClip::*field) {
  return {key, DetailField::BOOLEAN, 0, nullptr, nullptr, nullptr, field};
}
// An integer key (default 0) stored as "not 0".
constexpr DetailField nonZeroKey(const char* key, bool ProjectClip::*field) {
  return {key, DetailField::NON_ZERO, 0, nullptr, nullptr, nullptr, field};
}

// Reads every key of the table from `element` into `detail`, in table order.
void readDetailFields(const Json::Value& element, const DetailField* fields, size_t count,
                      ProjectClip& detail);

template <size_t N>
void readDetailFields(const Json::Value& element, const DetailField (&fields)[N],
                      ProjectClip& detail) {
  readDetailFields(element, fields, N, detail);
}
