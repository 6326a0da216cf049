// The application wrapper: COMApplication<T> puts the tools of COMAppTools in
// front of a Qt application class T. A program calls COMApplication_PreInit()
// before it constructs the application object and COMApplication_Init()
// after it.
#pragma once

#include <chrono>

class COMAppTools {
 public:
  COMAppTools();
  virtual ~COMAppTools();
  COMAppTools(const COMAppTools &) = delete;
  COMAppTools &operator=(const COMAppTools &) = delete;

  // The application object whose tools are initialised, or null (before
  // COMApplication_Init, or after the object is gone).
  static COMAppTools *instance();
  bool isInitialised() const { return initialised_; }
  // Time since COMApplication_PreInit (since the object's construction
  // when it was not called).
  std::chrono::steady_clock::duration uptime() const;

 private:
  friend void COMApplication_Init();
  bool initialised_ = false;
  std::chrono::steady_clock::time_point start_;
};

template <typename T>
class COMApplication : public COMAppTools, public T {
 public:
  COMApplication(int &argc, char **argv) : COMAppTools(), T(argc, argv) {}
};

// Before the application object: notes the start of the program.
void COMApplication_PreInit();
// After the application object: initialises its tools, and writes Qt's own
// diagnostics as whole lines on standard error, each headed by the program's
// name, so that they never mix into a line of standard output.
void COMApplication_Init();
