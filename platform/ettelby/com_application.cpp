/*
 * Tracks the current application object and sends Qt's messages to standard error while one is
 * initialised. The pre-init call stores a start time that the constructor copies; the init call
 * then promotes the most recently constructed object and installs the message handler. The globals
 * are shared by these calls and the destructor, so each takes the same mutex.
 */
#include "platform/ettelby/com_application.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <mutex>
#include <optional>

namespace {

std::mutex gMutex;
std::optional<std::chrono::steady_clock::time_point> gPreInit;
COMAppTools *gLatest = nullptr;
COMAppTools *gInitialised = nullptr;

void writeDiagnostic(QtMsgType type, const QMessageLogContext &, const QString &message) {
  const char *kind = "message";
  switch (type) {
    case QtDebugMsg:
      kind = "debug";
      break;
    case QtInfoMsg:
      kind = "info";
      break;
    case QtWarningMsg:
      kind = "warning";
      break;
    case QtCriticalMsg:
      kind = "critical";
      break;
    case QtFatalMsg:
      kind = "fatal";
      break;
  }
  const QByteArray program = QCoreApplication::applicationName().toLocal8Bit();
  const QByteArray text = message.toLocal8Bit();
  std::fprintf(stderr, "%s: %s: %s\n", program.constData(), kind, text.constData());
  std::fflush(stderr);
}

}  // namespace

COMAppTools::COMAppTools() {
  std::lock_guard lock(gMutex);
  start_ = gPreInit ? *gPreInit : std::chrono::steady_clock::now();
  gLatest = this;
}

COMAppTools::~COMAppTools() {
  std::lock_guard lock(gMutex);
  if (gLatest == this) gLatest = nullptr;
  // Destroying an object that was not the initialised one leaves the handler in place; a null
  // handler gives Qt its default back.
  if (gInitialised == this) {
    gInitialised = nullptr;
    qInstallMessageHandler(nullptr);
  }
}

COMAppTools *COMAppTools::instance() {
  std::lock_guard lock(gMutex);
  return gInitialised;
}

std::chrono::steady_clock::duration COMAppTools::uptime() const {
  return std::chrono::steady_clock::now() - start_;
}

void COMApplication_PreInit() {
  std::lock_guard lock(gMutex);
  gPreInit = std::chrono::steady_clock::now();
}

void COMApplication_Init() {
  std::lock_guard lock(gMutex);
  // Without a live object nothing is installed, and a repeated call for the same object changes
  // nothing.
  if (!gLatest || gInitialised == gLatest) return;
  gInitialised = gLatest;
  gInitialised->initialised_ = true;
  qInstallMessageHandler(&writeDiagnostic);
}
