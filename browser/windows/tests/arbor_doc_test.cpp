/*
 * Checks who deletes a CArborDoc's root, how the document lists its views and when it lets its
 * frame close. Each test builds its own Session and document; the bool argument says whether the
 * document owns the root it is given. The closing test works through the shared App().busy and has
 * to set it back to false for the tests after it.
 */
#include "browser/windows/arbor_doc.h"

#include <gtest/gtest.h>

#include <memory>

#include "sitemodel/app_state.h"
#include "sitemodel/node.h"
#include "sitemodel/session.h"

namespace corvane::browser {

using namespace corvane::sitemodel;

namespace {

TEST(ArborDoc, DeletesItsRootOnlyWhenItOwnsIt) {
  Session session;
  auto firstRoot = std::make_unique<CNode>();
  firstRoot->SetHyperlink("http://localhost/", nullptr);
  { CArborDoc first(session, firstRoot.get(), false); }
  // Still ours: the first tree's root outlives its document.
  EXPECT_EQ(firstRoot->hyperlink(), std::string("http://localhost/"));

  // An owned root goes with its document (ASan reports a leak otherwise).
  CArborDoc later(session, new CNode(), true);
  EXPECT_NE(later.root(), nullptr);
}

TEST(ArborDoc, KeepsEachViewOnceInOrder) {
  Session session;
  CArborDoc doc(session, new CNode(), true);
  // Made-up addresses, so AddView and RemoveView have to manage with the pointer values and must
  // not follow them.
  auto* a = reinterpret_cast<CArborView*>(0x10);
  auto* b = reinterpret_cast<CArborView*>(0x20);
  doc.AddView(a);
  doc.AddView(b);
  doc.AddView(a);
  doc.AddView(nullptr);
  ASSERT_EQ(doc.views().size(), 2u);
  EXPECT_EQ(doc.views()[0], a);
  doc.RemoveView(a);
  ASSERT_EQ(doc.views().size(), 1u);
  EXPECT_EQ(doc.views()[0], b);
  doc.RemoveView(b);
  EXPECT_TRUE(doc.views().empty());
}

TEST(ArborDoc, RefusesToCloseWhileARowIsBeingExpanded) {
  Session session;
  CArborDoc doc(session, new CNode(), true);
  EXPECT_TRUE(doc.CanCloseFrame());
  App().busy = true;
  EXPECT_FALSE(doc.CanCloseFrame());
  App().busy = false;
  EXPECT_TRUE(doc.CanCloseFrame());
}

}  // namespace
}  // namespace corvane::browser
