/*
 * Checks CleanUpAudioSettings against two stores: an in-memory fake and the file-backed store in a
 * temporary folder. The parameterised fixture runs the same two tests on both stores, and the
 * gtest parameter chooses which one. Each test fills kAudioSettingsStore with subkeys whose
 * default value names an owning program. It then checks the count the clean-up returns and which
 * keys survive. A last test uses the memory store's SetUnopenable to make single keys, or the
 * whole store, fail to open.
 */
#include "app/AudioSettingsCleanup.h"

#include "platform/FileRegistry.h"
#include "platform/MemoryRegistry.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace {

// The clean-up runs against the fake and against the file-backed store of the program.
class AudioSettingsCleanupTest : public ::testing::TestWithParam<bool> {
protected:
  // True picks the file store under FDir and false picks the fake, so StoreName below can label
  // the instances "File" and "Memory".
  void SetUp() override {
    if (GetParam())
      FRegistry = std::make_unique<TFileRegistry>(FDir.filePath("registry"));
    else
      FRegistry = std::make_unique<TMemoryRegistry>();
  }
  // The owner goes into the key's default value (empty value name). An ASSERT failing in this void
  // helper returns from the helper only; the test goes on with the failure recorded.
  void AddProgram(const QString& name, const QString& owner) {
    ASSERT_TRUE(FRegistry->WriteValue(kAudioSettingsStore + name, QString(), owner));
  }

  // FDir is declared before FRegistry, so the registry is destroyed before the temporary folder is
  // removed.
  QTemporaryDir FDir;
  std::unique_ptr<TRegistry> FRegistry;
};

// {1}, {2} and {3} hold "wavelark" in some letter case inside the owner path. "wave-lark" in {5}
// does not match. In {6}, "wavelark" sits in the named value "volume", not the default value, so
// {6} stays.
TEST_P(AudioSettingsCleanupTest, DeletesOurSettingsInAnyLetterCaseAndKeepsTheRest) {
  AddProgram("{1}", "/opt/wavelark/wavelark");
  AddProgram("{2}", "C:\\Program Files\\WaveLark U\\WavelarkU.exe");
  AddProgram("{3}", "/home/user/WAVELARK");
  AddProgram("{4}", "/usr/bin/other-player");
  AddProgram("{5}", "/usr/bin/wave-lark");  // close, but not the name
  ASSERT_TRUE(FRegistry->WriteValue(kAudioSettingsStore + "{1}\\child", "volume", "0"));
  ASSERT_TRUE(FRegistry->WriteValue(kAudioSettingsStore + "{6}", "volume", "wavelark"));

  // Three keys are counted: the subkey {1}\child goes with its parent without adding to the count.
  EXPECT_EQ(CleanUpAudioSettings(*FRegistry), 3);

  // The list is compared in order, so the store must return the surviving names as {4}, {5}, {6}.
  EXPECT_EQ(FRegistry->SubKeyNames(kAudioSettingsStore), (QStringList{"{4}", "{5}", "{6}"}));
  EXPECT_FALSE(FRegistry->KeyExists(kAudioSettingsStore + "{1}\\child"));
}

// The store key itself is never created here; only an unrelated key exists, and it must survive.
TEST_P(AudioSettingsCleanupTest, MissingStoreIsIgnored) {
  ASSERT_TRUE(FRegistry->WriteValue("Elsewhere", QString(), "wavelark"));
  EXPECT_EQ(CleanUpAudioSettings(*FRegistry), 0);
  EXPECT_TRUE(FRegistry->KeyExists("Elsewhere"));
}

std::string StoreName(const ::testing::TestParamInfo<bool>& store) {
  return store.param ? "File" : "Memory";
}

INSTANTIATE_TEST_SUITE_P(Stores, AudioSettingsCleanupTest, ::testing::Values(false, true),
                         StoreName);

// The locked key is skipped and {ours} is removed, giving 1. Once the store itself cannot open,
// nothing is removed even though {locked} is still there.
TEST(AudioSettingsCleanup, KeysThatDoNotOpenAreLeftAlone) {
  TMemoryRegistry registry;
  registry.WriteValue(kAudioSettingsStore + "{locked}", QString(), "wavelark");
  registry.SetUnopenable(kAudioSettingsStore + "{locked}");
  registry.WriteValue(kAudioSettingsStore + "{ours}", QString(), "wavelark");

  EXPECT_EQ(CleanUpAudioSettings(registry), 1);
  EXPECT_TRUE(registry.KeyExists(kAudioSettingsStore + "{locked}"));

  registry.SetUnopenable(kAudioSettingsStore);
  EXPECT_EQ(CleanUpAudioSettings(registry), 0);
}

}  // namespace
