#include "authoring/reference_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "authoring/edit_script.h"
#include "core/headless_platform.h"
#include "core/platform.h"
#include "scene/scene.h"
#include "session_host.h"
#include "test_folder.h"

namespace kinemo {
namespace {

TEST(ReferenceFiles, StoreTheChosenFileUnderTheReferencesFolderWhereverItLies) {
    EXPECT_EQ(referenceNameOf("/home/me/pictures/Logo.GIF"), "References\\Logo.GIF");
    EXPECT_EQ(referenceNameOf("C:\\data\\references\\m.jpg"), "References\\m.jpg");
    EXPECT_EQ(referenceNameOf("m.jpg"), "References\\m.jpg");
    EXPECT_EQ(referenceNameOf(""), "");
}

TEST(ReferenceFiles, FindTheReferencesFolderInAnyCaseAndWithEitherSeparator) {
    EXPECT_TRUE(liesInReferencesFolder("/guides/References/bolt.jpg"));
    EXPECT_TRUE(liesInReferencesFolder("C:\\guides\\references\\bolt.jpg"));
    EXPECT_TRUE(liesInReferencesFolder("/guides/REFERENCES\\bolt.jpg"));
    EXPECT_FALSE(liesInReferencesFolder("/guides/references.jpg"));
    EXPECT_FALSE(liesInReferencesFolder("/guides/myreferences/bolt.jpg"));
    EXPECT_FALSE(liesInReferencesFolder("/guides/references"));
    EXPECT_FALSE(liesInReferencesFolder(""));
}

class TextImage : public ::testing::Test {
protected:
    void SetUp() override { setPlatform(&platform_); }
    void TearDown() override { setPlatform(nullptr); }
    HeadlessPlatform platform_;
};

TEST_F(TextImage, IsTakenOnlyFromAReferencesFolder) {
    platform_.queueFileName(std::string("/guides/References/bolt.jpg"));
    EXPECT_EQ(chooseTextImage("/opt/kinemo/"), "references\\bolt.jpg");
    ASSERT_EQ(platform_.fileRequests().size(), 1u);
    EXPECT_EQ(platform_.fileRequests()[0].title, "Select Input Image");
    EXPECT_EQ(platform_.fileRequests()[0].initialDirectory, "/opt/kinemo/References");
    EXPECT_EQ(platform_.fileRequests()[0].filter, "Image File (*.bmp;*.jpg;*.gif)|*.bmp;*.jpg;*.gif||");
    platform_.queueFileName(std::string("/guides/pictures/bolt.jpg"));
    EXPECT_EQ(chooseTextImage("/opt/kinemo/"), std::nullopt);
    ASSERT_EQ(platform_.messageBoxes().size(), 1u);
    EXPECT_EQ(platform_.messageBoxes()[0].text, "file must lie in folder references");
    EXPECT_EQ(chooseTextImage("/opt/kinemo/"), std::nullopt);  // cancelled
    EXPECT_EQ(platform_.messageBoxes().size(), 1u);
}

class LogoAndWorkpart : public ::testing::Test {
protected:
    void SetUp() override { setPlatform(&platform_); }
    void TearDown() override { setPlatform(nullptr); }
    HeadlessPlatform platform_;
};

TEST_F(LogoAndWorkpart, ALogoFromAScriptOrTheDialogIsStoredAndACancelRemovesIt) {
    testing::SessionHost host;
    testing::TestFolder elsewhere;
    const ScriptResult r = runEditScript(host, "company-logo " + elsewhere.write("brand.gif", "GIF89a") + "\n", "s");
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_EQ(host.session().scene()->companyLogo, "References\\brand.gif");
    platform_.queueFileName(std::string("/tmp/x/machine.jpg"));
    EXPECT_EQ(runCommand(host, CommandId::ViewMachineLogo).status, CommandStatus::Done);
    EXPECT_EQ(host.session().scene()->machineLogo, "References\\machine.jpg");
    ASSERT_EQ(platform_.fileRequests().size(), 1u);
    EXPECT_EQ(platform_.fileRequests()[0].title, "Select Machine Logo or Cancel for No Logo");
    EXPECT_EQ(platform_.fileRequests()[0].filter, "Image File (*.gif,*.jpg)|*.gif;*.jpg||");
    // An empty queue cancels: no logo.
    EXPECT_EQ(runCommand(host, CommandId::ViewMachineLogo).status, CommandStatus::Done);
    EXPECT_EQ(host.session().scene()->machineLogo, "");
    EXPECT_EQ(host.session().scene()->companyLogo, "References\\brand.gif");
}

TEST_F(LogoAndWorkpart, TheSelectedWorkpartIsSavedAsAFileOfItsOwn) {
    testing::SessionHost host;
    testing::TestFolder folder;
    const std::string path = folder.file("lid.wrl");
    // Nothing selected: nothing saved, nothing asked.
    EXPECT_EQ(runEditScript(host, "save-workpart " + path + "\n", "s").status, 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_EQ(runEditScript(host, "workpart Lid\nsave-workpart " + path + "\n", "s").status, 0);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("#name Lid"), std::string::npos);
    EXPECT_EQ(text.str().find("#name Base"), std::string::npos);
    EXPECT_EQ(runEditScript(host, "workpart Lid Base\nsave-workpart " + path + "\n", "s").status, 1);
}

}  // namespace
}  // namespace kinemo
