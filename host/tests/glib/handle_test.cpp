// What a handle owns: the reference it adopted or the one it took, given back exactly once.

#include <gtest/gtest.h>

#include <utility>

#include "glib/handle.hpp"

namespace {

using qmd::glib::GObjectHandle;

guint references(GObject* object) { return object->ref_count; }

TEST(GHandle, AdoptsOrTakesAReferenceAndGivesBackOnlyItsOwn) {
  GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  g_object_ref(object);  // the test's own, so that the object outlives the handles
  {
    GObjectHandle<GObject> adopted(qmd::glib::adopt, object);
    EXPECT_EQ(references(object), 2u) << "adopting takes no reference";
    {
      GObjectHandle<GObject> copy(qmd::glib::take_copy, object);
      EXPECT_EQ(references(object), 3u);
      GObjectHandle<GObject> moved = std::move(copy);
      EXPECT_FALSE(copy);
      EXPECT_EQ(references(object), 3u) << "a move hands the reference on";
    }
    EXPECT_EQ(references(object), 2u);
  }
  EXPECT_EQ(references(object), 1u);
  g_object_unref(object);

  GObjectHandle<GObject> nothing(qmd::glib::take_copy, nullptr);
  EXPECT_FALSE(nothing);
}

TEST(GHandle, OutGivesBackWhatWasHeldBeforeTheCallWrites) {
  qmd::glib::GErrorHandle error;
  g_set_error_literal(error.out(), G_FILE_ERROR, G_FILE_ERROR_NOENT, "first");
  g_set_error_literal(error.out(), G_FILE_ERROR, G_FILE_ERROR_NOENT, "second");  // GLib writes over no error
  ASSERT_TRUE(error);
  EXPECT_STREQ(error->message, "second");
}

}  // namespace
