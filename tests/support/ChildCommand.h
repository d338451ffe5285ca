#pragma once

#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace velq::test {

// The argv and envp for a child the tests start: `binary` with `args`, and
// this process's environment with XDG_CONFIG_HOME set to `configHome`, so
// the child's port links and settings stay in the test's folder. Built whole
// before the child is started; the pointers point into this object, so it is
// neither copied nor moved.
class ChildCommand {
  public:
    ChildCommand(const std::string& binary, const std::vector<std::string>& args,
                 const std::string& configHome) {
        m_args.push_back(binary);
        m_args.insert(m_args.end(), args.begin(), args.end());
        for (auto& a : m_args)
            m_argv.push_back(a.data());
        m_argv.push_back(nullptr);
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0)
                m_env.emplace_back(*e);
        m_env.push_back("XDG_CONFIG_HOME=" + configHome);
        for (auto& e : m_env)
            m_envp.push_back(e.data());
        m_envp.push_back(nullptr);
    }
    ChildCommand(const ChildCommand&) = delete;
    ChildCommand& operator=(const ChildCommand&) = delete;

    char* const* Argv() const { return m_argv.data(); }
    char* const* Envp() const { return m_envp.data(); }

  private:
    std::vector<std::string> m_args;
    std::vector<char*> m_argv;
    std::vector<std::string> m_env;
    std::vector<char*> m_envp;
};

}  // namespace velq::test
