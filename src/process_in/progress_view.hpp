#pragma once
// What the progress dialog "Please Wait ..." shows while Process In merges a table
// record by record, as a view the core writes to: a message, a counter "n / t" and a
// percentage bar. The Qt dialog implements the view; the headless front end and tests
// give their own. A view never throws.
#include <string>

namespace polling::process_in {

class ProgressView {
 public:
  virtual ~ProgressView() = default;
  // Creates and shows the dialog: message "Please Wait ...", counter "0 / 0", bar at 0.
  virtual void open() = 0;
  virtual void setMessage(const std::string& text) = 0;
  virtual void setCounter(const std::string& text) = 0;
  // The bar, 0 to 100.
  virtual void setPercent(int percent) = 0;
  // Lets pending window events be handled, so that the dialog repaints during a walk.
  virtual void processEvents() = 0;
  // Releases the dialog.
  virtual void close() = 0;
};

// A progress view that shows nothing.
class NullProgressView final : public ProgressView {
 public:
  void open() override {}
  void setMessage(const std::string&) override {}
  void setCounter(const std::string&) override {}
  void setPercent(int) override {}
  void processEvents() override {}
  void close() override {}
};

// Shows record `n` of `total`: the message, the counter n + " / " + total and the bar
// at n / total in per cent (rounded, halves to even; 0 when total is 0), then lets
// pending events through.
void refreshScreen(ProgressView& view, const std::string& message, int n, int total);

// The dialog for the length of one walk: opened on construction, closed on destruction,
// also when the walk fails.
class ProgressWalk {
 public:
  explicit ProgressWalk(ProgressView& view) : view_(view) { view_.open(); }
  ~ProgressWalk() { view_.close(); }
  ProgressWalk(const ProgressWalk&) = delete;
  ProgressWalk& operator=(const ProgressWalk&) = delete;
  void refresh(const std::string& message, int n, int total) { refreshScreen(view_, message, n, total); }

 private:
  ProgressView& view_;
};

}  // namespace polling::process_in
