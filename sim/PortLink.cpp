#include "sim/PortLink.h"

#include "serial/PortMap.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velq::sim {

namespace {

// mkdir -p, but every folder it makes is the user's alone (0700): the last
// one holds links to devices. std::filesystem::create_directories cannot set
// the mode.
bool MakeFolders(const std::string& path) {
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/')
            continue;
        const std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string LinkTarget(const std::string& path) {
    char buf[4096];
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
    return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
}

// A pseudo-terminal's /dev/pts/N lives exactly as long as some process holds
// its master: a link to one that is gone was left by a simulator that did not
// get to remove it (killed, or its machine restarted). Links to anything else
// are the user's own mapping and never stale.
bool Stale(const std::string& target) {
    if (target.rfind("/dev/pts/", 0) != 0)
        return false;
    struct stat st {};
    return stat(target.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace

bool PortLink::Create(int com, const std::string& target, bool replace, std::string& error,
                      std::string& notice) {
    const PortMap map;
    const std::string folder = map.LinkFolder().string();
    if (!MakeFolders(folder)) {
        error = "cannot make " + folder + ": " + std::strerror(errno);
        return false;
    }
    const std::string path = map.LinkPath(com);
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        const std::string old = S_ISLNK(st.st_mode) ? LinkTarget(path) : std::string();
        // Our own terminal may have the number the dead one had.
        const bool stale = S_ISLNK(st.st_mode) && (old == target || Stale(old));
        if (stale)
            notice = "replacing " + path + ": its terminal " + old + " is no longer open";
        else if (!replace || !S_ISLNK(st.st_mode)) {
            error = path + " exists" +
                    (S_ISLNK(st.st_mode) ? " (-> " + old + "); use --force to replace it"
                                         : " and is not a link");
            return false;
        }
        unlink(path.c_str());
    }
    if (symlink(target.c_str(), path.c_str()) != 0) {
        error = "cannot link " + path + ": " + std::strerror(errno);
        return false;
    }
    m_path = path;
    m_target = target;
    return true;
}

void PortLink::Remove() {
    if (m_path.empty())
        return;
    if (LinkTarget(m_path) == m_target)
        unlink(m_path.c_str());
    m_path.clear();
}

}  // namespace velq::sim
