#pragma once

#include <string>

namespace velq::sim {

// A COMn link to our terminal in the per-user port-link folder (the one the
// program reads), removed again by Remove or the destructor, but only while
// it still points to our terminal.
class PortLink {
  public:
    PortLink() = default;
    PortLink(const PortLink&) = delete;
    PortLink& operator=(const PortLink&) = delete;
    ~PortLink() { Remove(); }

    // False with `error` set when the folder cannot be made or COMn exists
    // (unless `replace`, which replaces a link, never a file). A stale link,
    // one to a terminal no process holds any more, is replaced all the same,
    // with `notice` saying so.
    bool Create(int com, const std::string& target, bool replace, std::string& error,
                std::string& notice);
    void Remove();
    const std::string& Path() const { return m_path; }

  private:
    std::string m_path;
    std::string m_target;
};

}  // namespace velq::sim
