// What a user of the SDK and of the digest library can include: this file is
// built with their exported include folders only, as the export application
// is, and records at compile time which headers it can reach.
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One header as an include line would spell it, with the answer the preprocessor gave. The answer
// is fixed while this file is compiled, so a change to the include folders shows only after a
// rebuild.
struct Reach {
  std::string header;
  bool reachable;
};

// A loop cannot ask __has_include about a path held in a variable, so each header has its own #if
// block. The path stands three times in a block, and all three must agree, or a failure would name
// the wrong header.
const std::vector<Reach> kExported = {
#if __has_include("api/tyx_clip.h")
    {"api/tyx_clip.h", true},
#else
    {"api/tyx_clip.h", false},
#endif
#if __has_include("api/tyx_producer.h")
    {"api/tyx_producer.h", true},
#else
    {"api/tyx_producer.h", false},
#endif
#if __has_include("helper/tyx_logger.h")
    {"helper/tyx_logger.h", true},
#else
    {"helper/tyx_logger.h", false},
#endif
#if __has_include("module/tyx_tools.h")
    {"module/tyx_tools.h", true},
#else
    {"module/tyx_tools.h", false},
#endif
#if __has_include("module/codec/render/tyx_web_text.h")
    {"module/codec/render/tyx_web_text.h", true},
#else
    {"module/codec/render/tyx_web_text.h", false},
#endif
#if __has_include("utils/fileReader.h")
    {"utils/fileReader.h", true},
#else
    {"utils/fileReader.h", false},
#endif
#if __has_include("utils/md5.h")
    {"utils/md5.h", true},
#else
    {"utils/md5.h", false},
#endif
};

// The editor header is tried by three routes, from module/, src/module/ and editorSDK/src/module/,
// so that an include folder set one or two levels higher is noticed as well.
const std::vector<Reach> kInternal = {
#if __has_include("module/tyx_editor.h")
    {"module/tyx_editor.h", true},
#else
    {"module/tyx_editor.h", false},
#endif
#if __has_include("module/render/tyx_render.h")
    {"module/render/tyx_render.h", true},
#else
    {"module/render/tyx_render.h", false},
#endif
#if __has_include("module/render/tyx_track_render.h")
    {"module/render/tyx_track_render.h", true},
#else
    {"module/render/tyx_track_render.h", false},
#endif
#if __has_include("module/render/filters/tyx_gl_objects.h")
    {"module/render/filters/tyx_gl_objects.h", true},
#else
    {"module/render/filters/tyx_gl_objects.h", false},
#endif
#if __has_include("src/module/tyx_editor.h")
    {"src/module/tyx_editor.h", true},
#else
    {"src/module/tyx_editor.h", false},
#endif
#if __has_include("editorSDK/src/module/tyx_editor.h")
    {"editorSDK/src/module/tyx_editor.h", true},
#else
    {"editorSDK/src/module/tyx_editor.h", false},
#endif
#if __has_include("utils/string_utils.h")
    {"utils/string_utils.h", true},
#else
    {"utils/string_utils.h", false},
#endif
#if __has_include("tyxConsumer/tyxConsumer.h")
    {"tyxConsumer/tyxConsumer.h", true},
#else
    {"tyxConsumer/tyxConsumer.h", false},
#endif
};

}  // namespace

// EXPECT rather than ASSERT lets one run name all the headers that have gone missing.
TEST(SdkBoundary, ApiHelperAndTheNamedHeadersAreReachable) {
  for (const Reach& r : kExported) EXPECT_TRUE(r.reachable) << r.header;
}

// A path that exists nowhere also counts as unreachable and passes, so the entries in kInternal
// have to follow a header that is moved or renamed.
TEST(SdkBoundary, InternalsOfTheSdkThePipelineAndTheEngineAreNot) {
  for (const Reach& r : kInternal) EXPECT_FALSE(r.reachable) << r.header;
}
