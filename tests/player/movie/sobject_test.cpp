// The display-list node: exact tracing and barriers, the shared default rare-field record, change marking,
// masks, the script object link, the script child list and teardown.
#include "node_fixture.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer::testing {
namespace {

bool isMarked(const void* p) {
  return (*QZgc::bitsOf(p) & QZgc::kFreeItem) == QZgc::kMarked;
}

TEST_F(NodeTest, TracerKeepsWhatANodeReachesAndNothingElse) {
  SObject* r = node();
  SObject* child = SObject::create(gc());
  SObject* sibling = SObject::create(gc());
  sibling->depth = 1;
  r->linkChild(child);
  r->linkChild(sibling);
  SObject* partner = SObject::create(gc());
  child->setMaskPartner(partner);  // reached through the node's own rare-field record
  FakeScriptObject::destroyed = 0;
  child->setScriptObject(scriptObject());
  ScriptThread* timeline = ScriptThread::create(gc(), &movieHost);
  r->setTimeline(timeline, false);
  r->buildChildList();
  SObject* lost = SObject::create(gc());

  int refs[] = {watch(child), watch(sibling), watch(partner), watch(timeline), watch(r->childListObject())};
  int lostRef = watch(lost);
  child = sibling = partner = lost = nullptr;
  timeline = nullptr;
  collect();
  for (int ref : refs) EXPECT_TRUE(alive(ref));
  EXPECT_EQ(FakeScriptObject::destroyed, 0);
  EXPECT_FALSE(alive(lostRef));
  EXPECT_EQ(r->childAt(1), r->firstChild()->nextSibling());
}

// A node that marking has already scanned is given a reference to an unmarked object: every store form of
// the node keeps that object alive.
enum class Store { kChild, kMaskPartner, kScriptObject, kTimeline, kOwnRecord };

class NodeBarrierTest : public NodeTest, public ::testing::WithParamInterface<Store> {};

TEST_P(NodeBarrierTest, StoreIntoScannedNodeKeepsTheTarget) {
  gc()->setModeForTesting(QZgc::GC::kModeIncremental);
  SObject* r = node();
  collect();  // no cycle in progress: the target below is born unmarked
  if (GetParam() == Store::kMaskPartner) r->setTabIndex(1);  // the record exists before marking
  QZgc::GCObject* target = nullptr;
  switch (GetParam()) {
    case Store::kChild:
    case Store::kMaskPartner:
      target = SObject::create(gc());
      break;
    case Store::kScriptObject: {
      FakeScriptObject* so = scriptObject();
      so->incrementRef();  // the reaper plays no part here
      target = so;
      break;
    }
    case Store::kTimeline:
      target = ScriptThread::create(gc(), &movieHost);
      break;
    case Store::kOwnRecord:
      break;
  }
  gc()->startIncrementalMark();
  gc()->drainMarkStack();
  ASSERT_TRUE(isMarked(r));
  switch (GetParam()) {
    case Store::kChild:
      r->linkChild(static_cast<SObject*>(target));
      break;
    case Store::kMaskPartner:
      r->setMaskPartner(static_cast<SObject*>(target));
      break;
    case Store::kScriptObject:
      r->setScriptObject(static_cast<FakeScriptObject*>(target));
      break;
    case Store::kTimeline:
      r->setTimeline(static_cast<ScriptThread*>(target), false);
      break;
    case Store::kOwnRecord:
      r->setTabIndex(7);
      break;
  }
  int ref = target ? watch(target) : watch(r->ownedAux());
  target = nullptr;
  gc()->finishIncrementalMark(false, false);
  gc()->finishLazySweep();
  EXPECT_TRUE(alive(ref));
  EXPECT_EQ(r->tabIndex(), GetParam() == Store::kOwnRecord ? 7 : GetParam() == Store::kMaskPartner ? 1 : -1);
}

INSTANTIATE_TEST_SUITE_P(EveryMember, NodeBarrierTest,
                         ::testing::Values(Store::kChild, Store::kMaskPartner, Store::kScriptObject,
                                           Store::kTimeline, Store::kOwnRecord));

TEST_F(NodeTest, DefaultValuesAllocateNoRecord) {
  SObject* n = node();
  EXPECT_EQ(n->auxWord(), host.sharedAux());
  EXPECT_EQ(n->auxWord() & 1, 1u);
  n->setTabIndex(-1);
  n->clearTabIndex();
  n->setClipDepth(0);
  n->setBlendMode(1);
  n->setRatio(0);
  n->setFocusRect(-1);
  n->setScale9Grid(SRECT::empty());
  n->setColorTransform(ColorTransform::identity());
  n->setMaskPartner(nullptr);
  n->setEditText(nullptr);
  n->setDropTarget(nullptr);
  n->setCachedSurface(nullptr);
  n->setCacheAsBitmapMatrix(nullptr);
  n->setLastVideoFrame(0);
  EXPECT_TRUE(n->setMask(nullptr));
  EXPECT_FALSE(n->ownsAux());

  n->setTabIndex(3);
  ASSERT_TRUE(n->ownsAux());
  EXPECT_EQ(n->tabIndex(), 3);
  // A fresh record has the defaults; the shared one was never written.
  EXPECT_EQ(n->blendMode(), 1);
  EXPECT_EQ(n->focusRect(), -1);
  EXPECT_TRUE(n->scale9Grid().isEmpty());
  auto* shared = reinterpret_cast<SObjectAuxiliaryData*>(host.sharedAux() & ~uintptr_t{7});
  EXPECT_EQ(shared->tabIndex, -1);
  EXPECT_EQ(node()->tabIndex(), -1);
}

TEST_F(NodeTest, FocusRectStoresItsLowTwoBits) {
  SObject* n = node();
  n->setFocusRect(-1);
  EXPECT_FALSE(n->ownsAux());  // the default already reads -1
  const struct {
    int value;
    uint32_t bits;
  } cases[] = {{1, 1}, {0, 0}, {-1, 3}, {1, 1}};
  for (const auto& c : cases) {
    n->setFocusRect(c.value);
    EXPECT_EQ(n->auxFlags() & 3, c.bits);
    EXPECT_EQ(n->focusRect(), c.value);
  }
}

TEST_F(NodeTest, SetDirtyStopsAtTheFirstMarkedAncestor) {
  SObject* r = placed(nullptr);
  SObject* a = placed(r);
  SObject* b = placed(a);
  SObject* c = placed(b);
  SObject* d = placed(b, 1);
  EXPECT_EQ(c->setDirty(SObject::kChanged), 3u);
  for (SObject* n : {b, a, r}) EXPECT_TRUE(n->flags & SObject::kDescendantChanged);
  EXPECT_TRUE(c->flags & SObject::kChanged);
  EXPECT_FALSE(c->flags & SObject::kDescendantChanged);
  EXPECT_TRUE(surface->changed);
  EXPECT_TRUE(window.needsRender);
  EXPECT_EQ(d->setDirty(SObject::kChanged), 0u);  // b is already marked: one step

  // A node that itself has a changed descendant takes its own bits and leaves its ancestors alone.
  r->flags &= ~SObject::kDescendantChanged;
  a->setDirty(SObject::kChangeKind20);
  EXPECT_TRUE(a->flags & SObject::kChangeKind20);
  EXPECT_FALSE(r->flags & SObject::kDescendantChanged);
}

TEST_F(NodeTest, MaskChangeMarksMaskedNodeOnlyWithActiveCachedSurface) {
  for (bool active : {false, true}) {
    SObject* r = placed(nullptr);
    SObject* mask = placed(r);
    SObject* holder = placed(nullptr);
    SObject* masked = placed(holder);
    ASSERT_TRUE(masked->setMask(mask));
    auto* cs = new CachedSurface(&window);
    cs->activeBits = active ? CachedSurface::kActiveCache : 0;
    masked->setCachedSurface(cs);
    cs->release();
    for (SObject* n : {r, mask, holder, masked}) n->flags = n->flags & SObject::kIsMask;
    mask->setDirty(SObject::kChanged);
    EXPECT_EQ(bool(masked->flags & SObject::kChanged), active);
    EXPECT_EQ(bool(holder->flags & SObject::kDescendantChanged), active);
    EXPECT_TRUE(r->flags & SObject::kDescendantChanged);
  }
}

TEST_F(NodeTest, EffectiveMask) {
  SObject* r = placed(nullptr);
  SObject* n = placed(r);
  SObject* m = placed(r, 1);
  ASSERT_TRUE(n->setMask(m));
  EXPECT_EQ(n->effectiveMask(), m);
  EXPECT_EQ(m->effectiveMask(), n);  // a mask answers the node it masks
  r->flags |= SObject::kIsMask;      // the mask now lies under a mask
  EXPECT_EQ(n->effectiveMask(), nullptr);
  r->flags &= ~SObject::kIsMask;
  SObject* inner = placed(n);  // the mask is an ancestor of the masked node
  ASSERT_TRUE(inner->setMask(n));
  EXPECT_EQ(inner->effectiveMask(), nullptr);
}

TEST_F(NodeTest, SetMaskPairsAndTakesTheMaskFromItsOldNode) {
  SObject* a = placed(nullptr);
  SObject* b = placed(nullptr);
  SObject* m = placed(nullptr);
  EXPECT_FALSE(a->setMask(a));
  EXPECT_FALSE(a->flags & SObject::kIsMask);
  m->setClipDepth(5);
  ASSERT_TRUE(a->setMask(m));
  EXPECT_EQ(m->clipDepth(), 0);
  ASSERT_TRUE(b->setMask(m));
  EXPECT_EQ(a->maskPartner(), nullptr);
  EXPECT_TRUE(a->flags & 0x20000000);  // marked with the mask change bits
  EXPECT_EQ(b->maskPartner(), m);
  EXPECT_EQ(m->maskPartner(), b);
  EXPECT_TRUE(m->flags & SObject::kIsMask);
  EXPECT_FALSE(b->flags & SObject::kIsMask);
  ASSERT_TRUE(b->setMask(nullptr));
  EXPECT_EQ(m->maskPartner(), nullptr);
  EXPECT_FALSE(m->flags & SObject::kIsMask);
}

TEST_F(NodeTest, WeaklyLinkedScriptObjectIsNeverReboundStrongly) {
  SObject* n = node();
  FakeScriptObject* weak = scriptObject();
  n->setWeakScriptObject(weak);
  EXPECT_EQ(n->getScriptObject(), weak);
  EXPECT_EQ(weak->refCount(), 0u);
  FakeScriptObject* other = scriptObject();
  other->incrementRef();
  n->setScriptObject(other);
  EXPECT_TRUE(n->flags & SObject::kWeakScriptObject);
  EXPECT_EQ(other->refCount(), 1u);  // no counted reference from the node
  EXPECT_EQ(n->getScriptObject(), other);
  n->setScriptObject(weak);
  weak = nullptr;
  collect();  // held only weakly: collected, and the link answers null
  EXPECT_EQ(n->getScriptObject(), nullptr);

  SObject* strong = node();
  FakeScriptObject* so = scriptObject();
  strong->bindScriptObject(so);
  EXPECT_EQ(so->node, strong);
  EXPECT_EQ(so->refCount(), 1u);
}

TEST_F(NodeTest, SwfVersionOfTheTimelinesMovie) {
  SObject* n = node();
  EXPECT_EQ(n->getSwfVersion(), 44u);
  ScriptThread* t = ScriptThread::create(gc(), &movieHost);
  n->setTimeline(t, false);
  EXPECT_EQ(n->getSwfVersion(), 0u);  // a timeline without a movie
  t->rootMovie = movie(12);
  EXPECT_EQ(n->getSwfVersion(), 12u);
  n->setTimeline(t, true);
  EXPECT_TRUE(n->flags & SObject::kVmTimeline);
  n->setTimeline(nullptr, false);  // attaching none leaves the flag
  EXPECT_TRUE(n->flags & SObject::kVmTimeline);
}

TEST_F(NodeTest, ChildListSkipsHiddenVideoAndStopsAtABoundary) {
  CharacterDef video;
  video.init(nullptr, 1, kVideoChar, 60);
  video.kindData.video.flags = 0x40;
  const struct {
    int parentVersion;  // -1 no timeline, 0 a timeline without a movie
    int32_t expected;
  } cases[] = {{-1, 1}, {0, 2}, {12, 2}, {13, 1}};
  for (const auto& c : cases) {
    SObject* parent = node();
    if (c.parentVersion >= 0) {
      ScriptThread* t = ScriptThread::create(gc(), &movieHost);
      if (c.parentVersion > 0) t->rootMovie = movie(static_cast<uint32_t>(c.parentVersion));
      parent->setTimeline(t, false);
    }
    SObject* shown = node(1);
    SObject* hidden = node(2);
    hidden->setCharacter(&video);
    parent->linkChild(shown);
    parent->linkChild(hidden);
    parent->buildChildList();
    EXPECT_EQ(parent->childCount, c.expected) << c.parentVersion;
    EXPECT_FALSE(parent->flags & SObject::kChildListStale);
    hidden->setCharacter(nullptr);
  }

  SObject* parent = node();
  SObject* first = node(1);
  SObject* boundary = node(2);
  SObject* after = node(3);
  for (SObject* c : {first, boundary, after}) parent->linkChild(c);
  FakeScriptObject* so = scriptObject();
  so->boundary = true;
  boundary->setScriptObject(so);
  parent->buildChildList();
  EXPECT_EQ(parent->childCount, 1);  // the check failed: the children after it are not listed
  so->endsList = false;
  parent->buildChildList();
  EXPECT_EQ(parent->childCount, 3);
  EXPECT_EQ(parent->childAt(2), after);
}

TEST_F(NodeTest, DestroyReleasesOnceAndLeavesTheNodeDetached) {
  SObject* r = placed(nullptr);
  window.root = r;
  SObject* n = placed(r);
  ScriptThread* t = ScriptThread::create(gc(), &movieHost);
  t->rootMovie = movie(10);
  t->displayNode = n;
  n->setTimeline(t, true);
  FakeScriptObject* so = scriptObject();
  n->bindScriptObject(so);
  n->setTabIndex(4);
  SObject* m = placed(r, 1);
  ASSERT_TRUE(n->setMask(m));
  int32_t refs = surface->refCount();
  r->unlinkChild(n);

  n->destroy();
  n->destroy();
  EXPECT_EQ(host.calls, std::vector<std::string>{"releaseVm"});
  EXPECT_EQ(window.forgotten, std::vector<SObject*>{n});
  EXPECT_EQ(t->displayNode, nullptr);
  EXPECT_EQ(so->node, nullptr);
  EXPECT_EQ(n->getScriptObject(), nullptr);
  EXPECT_EQ(so->refCount(), 0u);
  EXPECT_EQ(n->auxWord(), host.sharedAux());
  EXPECT_EQ(n->timeline(), nullptr);
  EXPECT_EQ(n->renderSurface(), nullptr);
  EXPECT_EQ(surface->refCount(), refs - 1);
  EXPECT_TRUE(n->flags & SObject::kRemoved);
  EXPECT_EQ(m->maskPartner(), nullptr);
  EXPECT_FALSE(m->flags & SObject::kIsMask);

  // The display list's root keeps the display list's references and its timeline.
  ScriptThread* rootTimeline = ScriptThread::create(gc(), &movieHost);
  rootTimeline->displayNode = r;
  r->setTimeline(rootTimeline, false);
  r->destroy();
  EXPECT_EQ(window.forgotten.size(), 1u);
  EXPECT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(r->timeline(), rootTimeline);
  EXPECT_TRUE(r->flags & SObject::kRemoved);
}

TEST_F(NodeTest, CacheAsBitmapMatrixWithNewTranslationOnly) {
  SObject* n = placed(nullptr);
  n->setScriptObject(scriptObject());
  auto* cs = new CachedSurface(&window);
  n->setCachedSurface(cs);
  cs->release();
  MATRIX m = MATRIX::scale(0x20000, 0x20000);
  n->setCacheAsBitmapMatrix(&m);
  ASSERT_NE(n->getCacheAsBitmapMatrix(), nullptr);
  EXPECT_TRUE(n->getCacheAsBitmapMatrix()->matrix.isFloat());
  EXPECT_EQ(window.cacheList.size(), 1u);
  EXPECT_TRUE(n->flags & SObject::kChanged);

  n->flags = 0;
  cs->changed = false;
  m.tx = 400;
  n->setCacheAsBitmapMatrix(&m);
  EXPECT_EQ(n->getCacheAsBitmapMatrix()->matrix.tx, 400);
  EXPECT_EQ(n->flags, 0u);
  EXPECT_FALSE(cs->changed);
  EXPECT_EQ(window.cacheList.size(), 1u);

  n->setCacheAsBitmapMatrix(nullptr);
  EXPECT_EQ(n->getCacheAsBitmapMatrix(), nullptr);
  EXPECT_EQ(window.removed, 1);
}

TEST_F(NodeTest, BlendModeByValueAndName) {
  SObject* n = placed(nullptr);
  n->setBlendModeValue(1, 3);
  EXPECT_EQ(n->blendMode(), 3);
  EXPECT_STREQ(n->getBlendModeName(), "multiply");
  EXPECT_TRUE(n->flags & SObject::kChanged);
  EXPECT_TRUE(n->flags & SObject::kScriptControlled);  // no timeline counts as new content
  n->setBlendMode(15);
  EXPECT_EQ(n->getBlendModeName(), nullptr);  // the shader mode has no name
  EXPECT_STREQ(blendModeName(14), "hardlight");
}

TEST_F(NodeTest, CacheAsBitmapPropertyMarksOnlyAChange) {
  SObject* n = placed(nullptr);
  EXPECT_FALSE(n->getCacheAsBitmap());
  n->setCacheAsBitmap(0, 1);  // no argument: nothing
  EXPECT_EQ(n->cachedSurface(), nullptr);
  n->setCacheAsBitmap(1, 0);
  ASSERT_NE(n->cachedSurface(), nullptr);
  EXPECT_FALSE(n->flags & SObject::kChanged);  // the flag did not change
  EXPECT_FALSE(n->getCacheAsBitmap());
  n->setCacheAsBitmap(1, 1);
  EXPECT_TRUE(n->flags & SObject::kChanged);
  EXPECT_TRUE(n->cachedSurface()->changed);
  EXPECT_TRUE(n->getCacheAsBitmap());
}

TEST_F(NodeTest, ListenerTotalsOverTheSubtree) {
  SObject* r = node();
  SObject* c = node();
  r->linkChild(c);
  FakeScriptObject* a = scriptObject();
  FakeScriptObject* b = scriptObject();
  a->listeners[0] = 2;
  b->listeners[0] = 1;
  b->listeners[1] = 5;
  r->setScriptObject(a);
  c->setWeakScriptObject(b);
  int64_t first = 0, second = 0;
  r->countListeners(&first, &second);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(second, 5);
}

// Scripts nest display objects without limit: the subtree walks keep their own stack.
TEST_F(NodeTest, SubtreeWalksReachTheBottomOfADeepTree) {
  SObject* top = node();
  SObject* bottom = nestedUnder(top, 100000);
  FakeScriptObject* object = scriptObject();
  object->listeners[0] = 2;
  object->listeners[1] = 3;
  bottom->setScriptObject(object);
  int64_t first = 0, second = 0;
  top->countListeners(&first, &second);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 3);

  int releases = 0;
  CountedResource objects(&releases);
  bottom->setRenderObjects(&objects);
  top->releaseRenderObjectsTree(true);
  EXPECT_EQ(releases, 1);
  EXPECT_EQ(bottom->renderObjects(), nullptr);
}

}  // namespace
}  // namespace coreplayer::testing

namespace coreplayer::testing {
namespace {

TEST_F(NodeTest, TextLineRenderCacheIsItsOwnRecord) {
  CharacterDef line;
  line.init(nullptr, kTextLineId, kTextLineChar, 0);
  SObject* n = node();
  n->setCharacter(&line);
  auto* record = static_cast<TextLineRenderRecord*>(n->getRenderCache());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->words[0], 3u);
  EXPECT_EQ(record->words[1], 7u);
  EXPECT_EQ(record->node, n);
  EXPECT_EQ(record->characterId, kTextLineId);
  EXPECT_EQ(n->getRenderCache(), record);
  n->destroy();  // the record goes with the node's rare fields
  EXPECT_EQ(n->auxWord(), host.sharedAux());
}

}  // namespace
}  // namespace coreplayer::testing

namespace coreplayer::testing {
namespace {

// The scroll-event check of a text field runs unless the node was already changed and its timeline's movie
// is missing or older than version 7; the layout refresh runs always.
TEST_F(NodeTest, TextFieldChecksOnSetDirty) {
  const struct {
    bool alreadyChanged;
    int timelineVersion;  // -1 no timeline, 0 no movie
    int scrollChecks;
  } cases[] = {{false, -1, 1}, {false, 6, 1}, {true, -1, 1}, {true, 0, 0}, {true, 6, 0}, {true, 7, 1}};
  for (const auto& c : cases) {
    SObject* n = node();
    FakeTextField* field = FakeTextField::create(gc());
    n->setEditText(field);
    if (c.timelineVersion >= 0) {
      ScriptThread* t = ScriptThread::create(gc(), &movieHost);
      if (c.timelineVersion > 0) t->rootMovie = movie(static_cast<uint32_t>(c.timelineVersion));
      n->setTimeline(t, false);
    }
    if (c.alreadyChanged) n->flags |= SObject::kChanged;
    uint8_t out = 9;
    n->setDirty(SObject::kChanged, &out);
    EXPECT_EQ(field->scrollChecks, c.scrollChecks) << c.alreadyChanged << " " << c.timelineVersion;
    EXPECT_EQ(field->layoutRefreshes, 1);
    EXPECT_EQ(out, 9);  // only a node without a text field clears it
  }
  uint8_t out = 9;
  node()->setDirty(SObject::kChanged, &out);
  EXPECT_EQ(out, 0);
}

TEST_F(NodeTest, EditTextWidthMovesTheFieldsEdge) {
  CharacterDef def;
  def.init(nullptr, 1, kEditTextChar, 37);
  SObject* n = placed(nullptr);
  n->setCharacter(&def);
  FakeTextField* field = FakeTextField::create(gc());
  n->setEditText(field);
  n->setTransformProperty(kTransformWidth, -5);  // a negative size changes nothing
  n->setTransformProperty(kTransformWidth, 12.5);
  EXPECT_EQ(field->extents, std::vector<int32_t>{250});
  EXPECT_TRUE(n->flags & SObject::kChanged);
  EXPECT_DOUBLE_EQ(n->transformCache().xScalePercent, 100);  // the scale is untouched
  n->destroy();
  EXPECT_TRUE(field->unlinked);
  EXPECT_EQ(n->editText(), nullptr);
}

// Nodes that die together in one sweep: the teardown touches none of the dying neighbours (ASan would see
// it) and the plain resources of the rare-field record are released exactly once.
TEST_F(NodeTest, SweptNodesReleaseTheirResourcesOnce) {
  int releases = 0;
  CountedResource source(&releases), frame(&releases), cache(&releases), projection(&releases);
  {
    SObject* a = SObject::create(gc());
    SObject* b = SObject::create(gc());
    a->setRenderSurface(surface);
    ASSERT_TRUE(a->setMask(b));
    a->setVideoSource(&source);
    a->setVideoFrame(&frame);
    a->setRenderCache(&cache);
    a->setPerspectiveProjection(&projection);
    a->setEditText(FakeTextField::create(gc()));
    a->setScriptObject(scriptObject());
    b->setScriptObject(scriptObject());
    a->linkChild(SObject::create(gc()));
  }
  int32_t refs = surface->refCount();
  collect();
  EXPECT_EQ(releases, 4);
  EXPECT_EQ(surface->refCount(), refs - 1);
  EXPECT_EQ(window.forgotten.size(), 1u);
}

}  // namespace
}  // namespace coreplayer::testing

namespace coreplayer::testing {
namespace {

// A button's render objects go with those of its current state's subtree; a state that is the button itself
// or one of its ancestors loses only its own (the release would otherwise find the same state again).
TEST_F(NodeTest, ButtonReleasesItsStateOnce) {
  CharacterDef button;
  button.init(nullptr, 1, kButtonChar, 34);
  int releases = 0;
  CountedResource objects[4] = {CountedResource(&releases), CountedResource(&releases),
                                CountedResource(&releases), CountedResource(&releases)};
  SObject* parent = node();
  SObject* b = node();
  parent->linkChild(b);
  b->setCharacter(&button);
  b->setScriptObject(scriptObject());
  SObject* state = node();
  SObject* stateChild = node();
  state->linkChild(stateChild);
  b->setRenderObjects(&objects[0]);
  state->setRenderObjects(&objects[1]);
  stateChild->setRenderObjects(&objects[2]);
  host.bridge.buttonState = state;
  b->releaseRenderObjects();
  EXPECT_EQ(releases, 3);
  for (SObject* self : {b, parent}) {
    releases = 0;
    self->setRenderObjects(&objects[3]);
    host.bridge.buttonState = self;
    b->releaseRenderObjects();
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(self->renderObjects(), nullptr);
  }
  b->setCharacter(nullptr);
}

}  // namespace
}  // namespace coreplayer::testing
