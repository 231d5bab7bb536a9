#include "authoring/action_logger.h"

#include <gtest/gtest.h>

#include "core/headless_platform.h"
#include "core/platform.h"

namespace kinemo {
namespace {

class Window : public LoggableDialogInterface {
public:
    explicit Window(std::string name) : name_(std::move(name)) {}
    std::string loggedClassName() const override { return name_; }

private:
    std::string name_;
};

class ActionLoggerRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        ActionLogger::instance().reset();
        setPlatform(&platform_);
    }
    void TearDown() override {
        setPlatform(nullptr);
        ActionLogger::instance().reset();
    }
    HeadlessPlatform platform_;
};

TEST_F(ActionLoggerRegistry, NumbersInstancesPerClassAndNeverReusesThem) {
    ActionLogger& logger = ActionLogger::instance();
    Window frame("CMainFrame"), value1("CValueDlg"), value2("CValueDlg"), value3("CValueDlg");
    EXPECT_EQ(logger.registerDialog(&frame), 0);
    EXPECT_EQ(logger.registerDialog(&value1), 0);
    EXPECT_EQ(logger.registerDialog(&value2), 1);
    EXPECT_EQ(logger.instanceNumber(&value2), 1);
    EXPECT_EQ(logger.findGui(1, "CValueDlg"), &value2);
    logger.unRegisterDialog(&value2);
    EXPECT_EQ(logger.instanceNumber(&value2), -1);
    EXPECT_EQ(logger.findGui(1, "CValueDlg"), nullptr);
    // The entry stays: the next window of the class is the third.
    EXPECT_EQ(logger.registerDialog(&value3), 2);
    EXPECT_EQ(logger.findGui(0, "CMainFrame"), &frame);
    EXPECT_EQ(logger.findGui(0, "CNoSuchDlg"), nullptr);
    EXPECT_TRUE(platform_.messageBoxes().empty());
}

TEST_F(ActionLoggerRegistry, ReportsUnregisteringAWindowItDoesNotHold) {
    ActionLogger& logger = ActionLogger::instance();
    Window stranger("CStrangerDlg"), frame("CMainFrame");
    logger.unRegisterDialog(&stranger);
    EXPECT_EQ(platform_.messageBoxes().size(), 1u);  // level 4: never initialised
    EXPECT_EQ(platform_.messageBoxes()[0].text, "ActionLogger::unRegisterDialog not initialized");
    logger.registerDialog(&frame);
    logger.unRegisterDialog(&stranger);
    EXPECT_EQ(platform_.statusField(StatusField::Message),
              "ActionLogger::tries to unregister unrgistered dialog CStrangerDlg");
}

TEST(ActionLoggerNames, MainWindowCommandsCarryTheirActionNames) {
    EXPECT_EQ(ActionLogger::actionName(57601), "OnFileOpen");
    EXPECT_EQ(ActionLogger::actionName(32543), "OnFileSave");
    EXPECT_EQ(ActionLogger::actionName(32502), "OnFileSaveas");
    EXPECT_EQ(ActionLogger::actionName(32539), "OnEditUndo");
    EXPECT_EQ(ActionLogger::actionName(32540), "OnEditRedo");
    EXPECT_EQ(ActionLogger::actionName(32541), "OnSupport");
    EXPECT_EQ(ActionLogger::actionName(34000), "OnManual0");
    EXPECT_EQ(ActionLogger::actionName(34019), "OnManual19");
    EXPECT_EQ(ActionLogger::actionName(35000), "OnLanguage0");
    EXPECT_EQ(ActionLogger::actionName(35019), "OnLanguage19");
    EXPECT_EQ(ActionLogger::actionName(32599), "");  // Exit is unlogged
    EXPECT_EQ(ActionLogger::actionName(34020), "");
}

}  // namespace
}  // namespace kinemo
