// Where a browser's pixels go: the one place that knows how a page is shown.
// Headless here: the page renders off-screen in chromium, sized and shown
// as its window says; a windowed output takes this place later.
#pragma once

#include <memory>
#include <string>

namespace cefimpl {

class ViewOutput {
 public:
  virtual ~ViewOutput() = default;
  // Resize: the browser window's client size changed.
  virtual void Resize(int width, int height) = 0;
  // Show: the page becomes visible (document.hidden false) or hidden.
  virtual void Show(bool visible) = 0;
};

// MakeHeadlessOutput: the output of the page target in the protocol session.
std::unique_ptr<ViewOutput> MakeHeadlessOutput(const std::string& targetId, const std::string& session, int width,
                                               int height);

}  // namespace cefimpl
