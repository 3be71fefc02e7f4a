/*
 * Tests a registry-like store of named values under backslash-separated keys, kept in files below
 * a root folder inside a fresh temporary directory. An empty QString names a key's default value.
 * Writes go through one instance and reads through another on the same root, which checks that the
 * data lives on disk and not only in memory. The tests cover case-insensitive key and value names,
 * key names that look like path parts or escapes, and deleting values and whole trees.
 */
#include "platform/FileRegistry.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

class FileRegistryTest : public ::testing::Test {
protected:
  QString Root() const { return FDir.filePath("registry"); }

  QTemporaryDir FDir;
};

TEST_F(FileRegistryTest, ValuesPersistAndNamesIgnoreLetterCase) {
  {
    TFileRegistry registry(Root());
    ASSERT_TRUE(registry.WriteValue("Audio\\Store\\{A}", QString(), "C:\\Wavelark\\w.exe"));
    // The value carries a newline, an '=' and "%41", and it must come back exactly as written, as
    // must the replacement below.
    ASSERT_TRUE(registry.WriteValue("audio\\STORE\\{a}", "Volume", "line1\nline2=x%41"));
    ASSERT_TRUE(registry.WriteValue("Audio\\Store\\{A}", "volume", "replaced\nvalue=1"));
  }
  // A second instance on the same root sees only what the first one left on disk.
  const TFileRegistry again(Root());  // a new process sees the same store
  EXPECT_TRUE(again.KeyExists("AUDIO\\store"));
  EXPECT_EQ(again.ReadValue("Audio\\Store\\{A}", QString()), "C:\\Wavelark\\w.exe");
  EXPECT_EQ(again.ReadValue("Audio\\Store\\{A}", "VOLUME"), "replaced\nvalue=1");
  // The sub-key keeps the spelling of its first write, "{A}", although a later write spelt it
  // "{a}".
  EXPECT_EQ(again.SubKeyNames("Audio\\Store"), QStringList{"{A}"});
  EXPECT_EQ(again.ReadValue("Audio\\Store\\{A}", "missing"), std::nullopt);
  // Missing keys and values give nullopt, never an empty string.
  EXPECT_EQ(again.ReadValue("Audio\\Nowhere", QString()), std::nullopt);
  EXPECT_EQ(again.SubKeyNames("Audio\\Nowhere"), std::nullopt);
}

TEST_F(FileRegistryTest, AnyKeyNameIsStored) {
  TFileRegistry registry(Root());
  // Names that a file-based store could take for parts of its own layout: a slash, a dot prefix,
  // "..", a percent sign, non-ASCII text.
  const QStringList names = {"a/b", ".hidden", "..", "100%", u"\u98DB\u789F"_qs, ".values"};
  for (const QString& name : names)
    ASSERT_TRUE(registry.WriteValue("Store\\" + name, QString(), name)) << name.toStdString();
  QStringList expected = names;
  // Sub-keys are listed in case-insensitive order.
  std::sort(expected.begin(), expected.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  EXPECT_EQ(registry.SubKeyNames("Store"), expected);
  for (const QString& name : names)
    EXPECT_EQ(registry.ReadValue("Store\\" + name, QString()), name);
}

TEST_F(FileRegistryTest, DeletingValuesAndTrees) {
  TFileRegistry registry(Root());
  ASSERT_TRUE(registry.WriteValue("Store\\{A}\\deep\\deeper", "v", "1"));
  ASSERT_TRUE(registry.WriteValue("Store\\{A}", "keep", "1"));
  ASSERT_TRUE(registry.WriteValue("Store\\{B}", "v", "1"));

  EXPECT_TRUE(registry.DeleteValue("Store\\{a}", "KEEP"));
  // Deleting the same value a second time reports false.
  EXPECT_FALSE(registry.DeleteValue("Store\\{A}", "keep"));
  EXPECT_TRUE(registry.DeleteTree("store\\{a}"));
  EXPECT_FALSE(registry.KeyExists("Store\\{A}\\deep"));
  // Deleting a tree that is already gone also reports false.
  EXPECT_FALSE(registry.DeleteTree("Store\\{A}"));
  EXPECT_FALSE(registry.DeleteTree("\\"));  // the root is not a key
  EXPECT_EQ(registry.SubKeyNames("Store"), QStringList{"{B}"});
}

}  // namespace
