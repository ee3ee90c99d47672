#pragma once

#include <csignal>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ombrelo::test
{
// While it lives, file permissions bind the calling thread as they bind any user. Root passes
// every permission check through two capabilities; they leave the thread's effective set here
// and come back at the end, so a read-only folder refuses writes in a suite run as root too.
class PermissionsBind
{
public:
    PermissionsBind()
    {
        if (::geteuid() != 0)
        {
            binding = true;
            return;
        }
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        if (::syscall (SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved[0], saved[1]};
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            reduced[capability / 32].effective &= ~(1u << (capability % 32));
        dropped = ::syscall (SYS_capset, &header, reduced) == 0;
        binding = dropped;
    }

    ~PermissionsBind()
    {
        if (!dropped)
            return;
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        ::syscall (SYS_capset, &header, saved);
    }

    // False when the process could not give up the override (the test then proves nothing).
    bool binds() const noexcept { return binding; }

    PermissionsBind (const PermissionsBind&) = delete;
    PermissionsBind& operator= (const PermissionsBind&) = delete;

private:
    __user_cap_data_struct saved[2]{};
    bool dropped = false, binding = false;
};

// While it lives, no file of this process grows past `bytes`: a write beyond fails as it does on
// a full disk (with EFBIG instead of ENOSPC, and no signal).
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        if (::getrlimit (RLIMIT_FSIZE, &saved) != 0)
            return;
        const rlimit limited{bytes, saved.rlim_max};
        limiting = ::setrlimit (RLIMIT_FSIZE, &limited) == 0;
    }

    ~FileSizeLimit()
    {
        if (limiting)
            ::setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);
    }

    bool limits() const noexcept { return limiting; }

    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;

private:
    rlimit saved{};
    void (*previousHandler) (int) = SIG_DFL;
    bool limiting = false;
};
} // namespace ombrelo::test
