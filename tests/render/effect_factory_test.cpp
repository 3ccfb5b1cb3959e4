/*
 * Checks how effect names become filters and how a filter stack follows the effects referenced at
 * a frame time. The name lookup is tested alone against the factory table and the pool. The other
 * tests build effects on a track, put recording filters carrying the same ids on a stack, and let
 * preProcessEffect or applyEffectKeyframes update them. What arrived is then read from the
 * recording filters, and the log shows the steps that leave no trace in them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "module/render/filters/pool/tyx_effect_pool.h"
#include "module/render/filters/tyx_filters.h"
#include "module/render/tyx_effect_factory.h"
#include "render_frame_fixture.h"
#include "render_test_util.h"
#include "test_effects.h"

namespace {

using render_test::LogCapture;
using render_test::RenderFrameTest;

// Remembers what the factory and the stack hand a filter.
class RecordingFilter : public render_test::SnippetEffect {
 public:
  // The id must be that of an effect for preProcessEffect to match the filter with a reference and
  // update it. The two flags are inherited state that decides whether the filter is handed the
  // clip's placement.
  RecordingFilter(int id, bool jsonAnima = false, bool needRect = false)
      : SnippetEffect("vec4 FUNCNAME(vec2 uv) { return INPUT(uv); }\n", id) {
    _jsonAnima = jsonAnima;
    _needRectInfo = needRect;
  }
  // Stores the pointers as they come, so that tests can compare them with the very sets they
  // added. The sets still belong to the effect.
  void processParams(TYXEffectParams* c, TYXEffectParams* n, float w, int v) override {
    current = c;
    next = n;
    weight = w;
    nextValue = v;
    ++processCalls;
  }
  void setRenderRectInfo(float x, float y, float sx, float sy, float r) override {
    rect[0] = x;
    rect[1] = y;
    rect[2] = sx;
    rect[3] = sy;
    rect[4] = r;
    // The count tells a call that passed zeros from no call at all, since rect starts as zeros.
    ++rectCalls;
  }
  // These accessors open inherited fields to the tests; nothing in this class writes them.
  int32_t playTime() const { return _playTime; }
  int32_t startTime() const { return _startTime; }
  int32_t endTime() const { return _endTime; }
  int32_t bgType() const { return _bgType; }
  const float* bgColor() const { return _bgColor; }

  TYXEffectParams* current = nullptr;
  TYXEffectParams* next = nullptr;
  float weight = 0.0f;
  // Starts at a value no test expects, because 0 is a real result: it is what arrives when there
  // is no next set.
  int nextValue = -99;
  int processCalls = 0;
  float rect[5] = {0, 0, 0, 0, 0};
  int rectCalls = 0;
};

TEST(EffectFactory, TableAndPoolHoldTheSixtyEightNamesOnce) {
  size_t count = 0;
  const TYXEffectFactoryEntry* table = effectFactoryTable(&count);
  size_t poolCount = 0;
  const EffectPoolStream::PoolSpec* pool = EffectPoolStream::poolMembers(&poolCount);
  // The sizes are fixed on purpose: 17 + 51 = 68, and the set below reaches 68 only if no name
  // occurs twice, within one list or across both. Adding or removing an effect means changing
  // these numbers.
  ASSERT_EQ(count, 17u);
  ASSERT_EQ(poolCount, 51u);
  std::set<std::string> names;
  for (size_t i = 0; i < count; ++i) names.insert(table[i].name);
  for (size_t i = 0; i < poolCount; ++i) names.insert(pool[i].factoryName);
  EXPECT_EQ(names.size(), 68u);
  EXPECT_STREQ(table[0].name, "test_xx");
  for (const char* name :
       {"animation_exit_out", "effect_rgb2", "splitscreen2x3", "90s", "falshwhite", "luxiangdai"}) {
    EXPECT_EQ(names.count(name), 1u) << name;
  }
}

TEST(EffectFactory, EveryPoolRowMakesItsMember) {
  size_t count = 0;
  const EffectPoolStream::PoolSpec* pool = EffectPoolStream::poolMembers(&count);
  for (size_t i = 0; i < count; ++i) {
    TYXBaseFilter* filter = createFilterWithName(pool[i].factoryName);
    auto* member = dynamic_cast<EffectPoolStream::PoolEffect*>(filter);
    EXPECT_NE(member, nullptr) << pool[i].factoryName;
    if (member != nullptr) {
      // Compares addresses, so the member must refer to the pool's own row. A row whose name finds
      // another row's member fails here, and one that finds a filter of another class fails the
      // cast above.
      EXPECT_EQ(&member->spec(), &pool[i]) << pool[i].factoryName;
    }
    // The factory hands over a raw pointer that the caller must clean up and delete. This stays
    // outside the member check so that a filter of the wrong class is freed too.
    if (filter != nullptr) filter->cleanup();
    delete filter;
  }
}

TEST(EffectFactory, EveryBuiltEntryMakesAFilter) {
  size_t count = 0;
  const TYXEffectFactoryEntry* table = effectFactoryTable(&count);
  for (size_t i = 0; i < count; ++i) {
    TYXBaseFilter* filter = createFilterWithName(table[i].name);
    // A table row may have a null make function; its name is then listed, but looking it up gives
    // null just as an unknown name does.
    EXPECT_EQ(filter != nullptr, table[i].make != nullptr) << table[i].name;
    if (filter != nullptr) {
      filter->cleanup();
      delete filter;
    }
  }
  EXPECT_EQ(createFilterWithName("no_such_effect"), nullptr);
  EXPECT_EQ(createFilterWithName(nullptr), nullptr);
}

class EffectFactoryTest : public RenderFrameTest {
 protected:
  // Returns the set so that a test can later check by pointer which one was chosen. A time of -1
  // makes it the default set instead of one at a point in time.
  TYXEffectParams* addSet(TYXEffect* effect, int32_t time, int32_t value) {
    auto* set = new TYXEffectParams();
    set->time = time;
    set->value = value;
    effect->addParams(set);
    return set;
  }
};

TEST_F(EffectFactoryTest, ParameterSetsAroundTheFrameTime) {
  auto* track = addTrack();
  auto* effect = addTrackEffect(track, "effect_wave");
  TYXEffectParams* at0 = addSet(effect, 0, 10);
  TYXEffectParams* at1000 = addSet(effect, 1000, 20);
  TYXEffectParams* at2000 = addSet(effect, 2000, 30);
  // The current set is the latest at or before the frame time, so a set exactly at 1000 is already
  // current at 1000. The next one is later than the frame time. Past the last set there is no
  // next, and its value arrives as 0.
  const struct {
    int32_t time;
    TYXEffectParams* current;
    TYXEffectParams* next;
    int nextValue;
  } cases[] = {
      {500, at0, at1000, 20},
      {1000, at1000, at2000, 30},
      {-10, nullptr, at2000, 30},  // every set is later; the last one scanned wins
      {2500, at2000, nullptr, 0},
  };
  for (const auto& c : cases) {
    // A new filter for each case keeps values of the previous case from passing as results.
    RecordingFilter filter(1);
    applyEffectKeyframes(c.time, effect, &filter);
    EXPECT_EQ(filter.current, c.current) << c.time;
    EXPECT_EQ(filter.next, c.next) << c.time;
    EXPECT_EQ(filter.nextValue, c.nextValue) << c.time;
    // The weight is 1 even at 500, halfway between two sets, so it does not express the position
    // between them.
    EXPECT_FLOAT_EQ(filter.weight, 1.0f);
  }
}

TEST_F(EffectFactoryTest, DefaultSetServesAsCurrentAndNext) {
  auto* track = addTrack();
  auto* effect = addTrackEffect(track, "effect_wave");
  TYXEffectParams* def = addSet(effect, -1, 4);
  RecordingFilter filter(1);
  applyEffectKeyframes(300, effect, &filter);
  EXPECT_EQ(filter.current, def);
  EXPECT_EQ(filter.next, def);
  EXPECT_EQ(filter.nextValue, 4);
  // With a later set, that one is next and the default stays current.
  TYXEffectParams* later = addSet(effect, 900, 5);
  applyEffectKeyframes(300, effect, &filter);
  EXPECT_EQ(filter.current, def);
  EXPECT_EQ(filter.next, later);
  // No sets at all: both absent.
  auto* bare = addTrackEffect(track, "effect_rgb");
  // The filter is the one used above and still holds the default set, so the nulls show that the
  // call overwrites earlier values when there are no sets.
  applyEffectKeyframes(300, bare, &filter);
  EXPECT_EQ(filter.current, nullptr);
  EXPECT_EQ(filter.next, nullptr);
  EXPECT_EQ(filter.nextValue, 0);
}

TEST_F(EffectFactoryTest, StackFollowsTheReferences) {
  auto* track = addTrack();
  auto* kept = addTrackEffect(track, "effect_wave");
  auto* dropped = addTrackEffect(track, "effect_rgb");
  auto* mix = addTrackEffect(track, "mix", 2);
  TYXFilterStack stack;
  auto* keptFilter = new RecordingFilter(static_cast<int>(kept->getId()));
  stack.addFilter(keptFilter);
  stack.addFilter(new RecordingFilter(static_cast<int>(dropped->getId())));
  // The references cover an effect that has a filter, one of the mix kind that has none, and an id
  // that matches no effect. The filter of the dropped effect is on the stack but has no reference
  // here.
  const std::vector<TYXEffectRef> refs = {
      {static_cast<int32_t>(kept->getId()), 100, 900},
      {static_cast<int32_t>(mix->getId()), 0, 1000},
      {31337, 0, 1000},
  };
  LogCapture log;
  preProcessEffect(editor_, refs, &stack, 450, nullptr);
  const auto filters = stack.getFilters();
  ASSERT_EQ(filters.size(), 1u) << "the unreferenced filter goes; the mix effect gets none";
  EXPECT_EQ(filters[0], keptFilter) << "updated, not made again";
  EXPECT_EQ(keptFilter->playTime(), 450);
  EXPECT_EQ(keptFilter->startTime(), 100);
  EXPECT_EQ(keptFilter->endTime(), 900);
  // The effect has no parameter sets, yet processParams is still called once for the frame.
  EXPECT_EQ(keptFilter->processCalls, 1);
  EXPECT_TRUE(log.contains("remove filter time[450]"));
  EXPECT_TRUE(log.contains("update filter time[450]"));
  EXPECT_TRUE(log.contains("effect[31337] not exist"));
  // No references: the stack keeps nothing.
  preProcessEffect(editor_, {}, &stack, 500, nullptr);
  EXPECT_TRUE(stack.getFilters().empty());
}

TEST_F(EffectFactoryTest, UnbuiltEffectNameIsAFactoryMissTriedEveryFrame) {
  auto* track = addTrack();
  auto* known = addTrackEffect(track, "effect_glitch");
  auto* unknown = addTrackEffect(track, "not_in_the_table");
  TYXFilterStack stack;
  const std::vector<TYXEffectRef> refs = {{static_cast<int32_t>(known->getId()), 0, 100},
                                          {static_cast<int32_t>(unknown->getId()), 0, 100}};
  // Finds out whether this name makes a filter at all, which sets the number of misses expected
  // below.
  const std::unique_ptr<TYXBaseFilter> glitch(createFilterWithName("effect_glitch"));
  for (int frame = 0; frame < 2; ++frame) {
    // A capture for each frame starts the count afresh, so the second round proves that the miss
    // is logged again and not remembered.
    LogCapture log;
    preProcessEffect(editor_, refs, &stack, frame * 40, nullptr);
    EXPECT_TRUE(
        log.contains("[Filter] createFilterWithName: createFilterWithName2-name\xEF\xBC\x9A"
                     "not_in_the_table"));
    EXPECT_TRUE(log.contains("createFilterWithName-name:not_in_the_table no find"));
    // If effect_glitch makes no filter, both names miss in every frame, giving 2; otherwise only
    // the unknown one does, giving 1.
    EXPECT_EQ(log.count("no find"), glitch == nullptr ? 2 : 1);
  }
  // Holds for an empty stack as well, which is the outcome when neither name makes a filter.
  for (TYXBaseFilter* f : stack.getFilters())
    EXPECT_EQ(f->getId(), static_cast<int32_t>(known->getId()));
}

TEST_F(EffectFactoryTest, ClipPlacementGoesToFiltersThatAskForIt) {
  auto* track = addTrack();
  auto* anima = addTrackEffect(track, "animation_throw_in");
  auto* shadow = addTrackEffect(track, "pic_shadow_mask_effect");
  auto* plain = addTrackEffect(track, "effect_wave");
  // Every value set here differs from what a filter holds untouched, so a match below means that
  // it was passed on.
  TYXClipFrame cf;
  cf.renderRect[0] = 0.4f;
  cf.renderRect[1] = 0.6f;
  cf.renderRect[2] = 2.0f;
  cf.renderRect[3] = 1.0f;
  cf.renderRotation = 30.0f;
  cf.bgColor[0] = 0.25f;
  cf.bgType = 3;
  const std::vector<TYXEffectRef> refs = {{static_cast<int32_t>(anima->getId()), 0, 100},
                                          {static_cast<int32_t>(shadow->getId()), 0, 100},
                                          {static_cast<int32_t>(plain->getId()), 0, 100}};
  // Builds a new stack with one filter of each kind and runs one frame at time 50. The filters
  // come back as raw pointers, so the caller keeps the returned stack in scope while it reads
  // them.
  const auto run = [&](TYXClipFrame* clipFrame, RecordingFilter** a, RecordingFilter** s,
                       RecordingFilter** p) {
    TYXFilterStack* stack = new TYXFilterStack();
    *a = new RecordingFilter(static_cast<int>(anima->getId()), true, false);
    *s = new RecordingFilter(static_cast<int>(shadow->getId()), false, true);
    *p = new RecordingFilter(static_cast<int>(plain->getId()));
    stack->addFilter(*a);
    stack->addFilter(*s);
    stack->addFilter(*p);
    preProcessEffect(editor_, refs, stack, 50, clipFrame);
    return std::unique_ptr<TYXFilterStack>(stack);
  };
  RecordingFilter *a = nullptr, *s = nullptr, *p = nullptr;
  {
    auto stack = run(&cf, &a, &s, &p);
    // The flag on the clip frame is an output: it was not set above, and the filter with
    // _jsonAnima turned it on.
    EXPECT_TRUE(cf.hasJsonAnima);
    // The animation filter gets the clip's own rectangle and rotation, along with its background
    // colour and type.
    EXPECT_FLOAT_EQ(a->rect[0], 0.4f);
    EXPECT_FLOAT_EQ(a->rect[2], 2.0f);
    EXPECT_FLOAT_EQ(a->rect[4], 30.0f);
    EXPECT_FLOAT_EQ(a->bgColor()[0], 0.25f);
    EXPECT_EQ(a->bgType(), 3);
    // Under a keyframe animation the rectangle is centred, its size scaled
    // into 1 and unrotated: (2, 1) gives (1, 0.5).
    const float want[5] = {0.5f, 0.5f, 1.0f, 0.5f, 0.0f};
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(s->rect[i], want[i]) << i;
    // A filter with neither flag is not handed the rectangle, even though a clip is there.
    EXPECT_EQ(p->rectCalls, 0);
  }
  {
    // The run above left the flag set on this shared frame. It is cleared so that the shadow
    // filter is tested without an animation, and then receives the clip's rectangle and rotation
    // unchanged.
    cf.hasJsonAnima = false;
    const std::vector<TYXEffectRef> shadowOnly = {refs[1]};
    TYXFilterStack stack;
    auto* only = new RecordingFilter(static_cast<int>(shadow->getId()), false, true);
    stack.addFilter(only);
    preProcessEffect(editor_, shadowOnly, &stack, 50, &cf);
    const float want[5] = {0.4f, 0.6f, 2.0f, 1.0f, 30.0f};
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(only->rect[i], want[i]) << i;
  }
  {
    // Track and frame stacks get no clip: nothing of the placement passes.
    auto stack = run(nullptr, &a, &s, &p);
    EXPECT_EQ(a->rectCalls, 0);
    EXPECT_EQ(s->rectCalls, 0);
    // The filter's type stays at 1 and does not take the 3 still stored in cf, which this run was
    // not given.
    EXPECT_EQ(a->bgType(), 1);
  }
}

}  // namespace
