// The application wrapper: its tools are those of the application object
// constructed between COMApplication_PreInit and COMApplication_Init, and
// Qt's own diagnostics leave as whole lines on standard error.
#include "platform/ettelby/com_application.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(ComApplication, ToolsOfTheApplicationBetweenPreInitAndInit) {
  EXPECT_EQ(COMAppTools::instance(), nullptr);
  COMApplication_PreInit();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  {
    char name[] = "wrapped";
    char *argv[] = {name, nullptr};
    int argc = 1;
    COMApplication<QCoreApplication> application(argc, argv);
    EXPECT_EQ(COMAppTools::instance(), nullptr) << "not before COMApplication_Init";
    COMApplication_Init();
    COMAppTools *tools = &application;
    EXPECT_EQ(COMAppTools::instance(), tools);
    EXPECT_TRUE(application.isInitialised());
    EXPECT_EQ(QCoreApplication::instance(), static_cast<QCoreApplication *>(&application));
    // Counted from COMApplication_PreInit, not from the construction.
    EXPECT_GE(application.uptime(), std::chrono::milliseconds(20));

    testing::internal::CaptureStderr();
    qWarning("a diagnostic of Qt's\nin two lines");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "wrapped: warning: a diagnostic of Qt's\nin two lines\n");
  }
  EXPECT_EQ(COMAppTools::instance(), nullptr);
}
