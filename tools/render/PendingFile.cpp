/*
 * Writes a file under a temporary name beside its target and renames it onto the target once the
 * bytes are synced and closed. The constructor checks the target, arms a slot with the temporary
 * name and creates the file; writeAll sends bytes and keeps the first error; commit either
 * finishes the move or cleans up, and the destructor discards what was not committed. The slots
 * are shared between rendering threads and the signal handler, so their atomic states decide who
 * may read or write a path. A slot has to be armed before its file exists and released after the
 * file is renamed or removed.
 */
#include "PendingFile.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrelo::render
{
namespace
{
    // The signal handler may only touch plain memory, so pending names live in fixed slots.
    constexpr int slotCount = 1024;

    struct Slot
    {
        // A slot goes from free to filling to armed and back to free. The handler reads the path
        // of an armed slot only, so it never sees one that is half copied.
        enum State : int
        {
            free,
            filling,
            armed
        };
        std::atomic<int> state{free};
        char path[PATH_MAX]{};
    };

    std::array<Slot, slotCount> slots;

    int armSlot (const juce::String& path)
    {
        const auto utf8 = path.toStdString();
        // The terminating zero needs a byte too: with a PATH_MAX of 4096, the longest path that
        // fits has 4095 bytes.
        if (utf8.size() >= PATH_MAX)
            return -1;
        for (int i = 0; i < slotCount; ++i)
        {
            // A failed exchange overwrites this with the state it found, so it is set anew for
            // each slot.
            int expected = Slot::free;
            if (slots[static_cast<size_t> (i)].state.compare_exchange_strong (expected, Slot::filling))
            {
                auto& s = slots[static_cast<size_t> (i)];
                std::memcpy (s.path, utf8.c_str(), utf8.size() + 1);
                s.state.store (Slot::armed);
                return i;
            }
        }
        // With no free slot the caller still writes its file, just without removal on a signal.
        return -1;
    }

    void releaseSlot (int slot)
    {
        if (slot >= 0)
            slots[static_cast<size_t> (slot)].state.store (Slot::free);
    }

    extern "C" void removePendingFilesAndExit (int signalNumber)
    {
        for (auto& s : slots)
            if (s.state.load() == Slot::armed)
                ::unlink (s.path);
        // Raising the signal again under its default action lets the parent process see that the
        // signal ended this one.
        std::signal (signalNumber, SIG_DFL);
        std::raise (signalNumber);
    }

    std::atomic<juce::uint64> pendingCounter{0};

    // A final name may use all the bytes a name can have, and the temporary adds to it, so a long
    // name contributes only its beginning (whole characters); the counter keeps the name unique.
    juce::String shortenedForTemporary (const juce::String& name)
    {
        // With process id 12345 and counter 1, 200 kept bytes become a name of 217, below the
        // usual limit of 255.
        constexpr size_t keptBytes = 200;
        if (name.getNumBytesAsUTF8() <= keptBytes)
            return name;
        auto kept = name;
        while (kept.getNumBytesAsUTF8() > keptBytes)
            kept = kept.dropLastCharacters (1);
        return kept;
    }
} // namespace

juce::String describeSystemError (int errorNumber)
{
    // With SIGXFSZ ignored, a write past the file-size limit fails with this error.
    if (errorNumber == EFBIG)
        return "the file grew past the size this system allows";
    return juce::String (std::strerror (errorNumber)).toLowerCase();
}

juce::String whyNotReplaceable (const juce::File& file)
{
    struct stat s
    {
    };
    // lstat looks at a link itself, as rename() will replace the link and not what it points to.
    // Folders pass here and are refused by the rename; a path that cannot be examined passes too,
    // and open() gives the reason.
    if (::lstat (file.getFullPathName().toRawUTF8(), &s) != 0 || S_ISREG (s.st_mode) || S_ISLNK (s.st_mode) ||
        S_ISDIR (s.st_mode))
        return {};
    return "it is not a regular file (a pipe, socket or device), which is never replaced";
}

PendingFile::PendingFile (const juce::File& target) : finalFile (target)
{
    openError = whyNotReplaceable (finalFile);
    if (openError.isNotEmpty())
        return;
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt)
    {
        // the process id and a counter make the name unique among running renders; O_EXCL makes sure
        const auto name = "." + shortenedForTemporary (finalFile.getFileName()) + "." +
                          juce::String (static_cast<int> (::getpid())) + "-" +
                          juce::String (static_cast<juce::int64> (++pendingCounter)) + ".partial";
        temporaryFile = finalFile.getSiblingFile (name);
        // Arming comes before open() so that there is no moment when the file exists and a signal
        // would leave it behind.
        slot = armSlot (temporaryFile.getFullPathName());
        descriptor =
            ::open (temporaryFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0)
        {
            // errno is copied first because later calls may change it. Only a name already taken
            // is worth another attempt; other errors would come back the same.
            const int error = errno;
            releaseSlot (slot);
            slot = -1;
            if (error != EEXIST)
            {
                openError = describeSystemError (error);
                return;
            }
        }
    }
    if (descriptor < 0)
        openError = "no unused temporary name beside it";
}

PendingFile::~PendingFile()
{
    discard();
}

void PendingFile::discard()
{
    // After commit() has closed the file the descriptor is -1, so the destructor neither closes
    // nor unlinks anything again.
    if (descriptor >= 0)
    {
        ::close (descriptor);
        descriptor = -1;
        ::unlink (temporaryFile.getFullPathName().toRawUTF8());
    }
    releaseSlot (slot);
    slot = -1;
}

bool PendingFile::writeAll (const void* data, size_t numBytes)
{
    // Once a write has failed nothing more is sent, so no later bytes can land after a gap.
    if (writeError.isNotEmpty() || descriptor < 0)
        return false;
    auto* bytes = static_cast<const char*> (data);
    while (numBytes > 0)
    {
        const auto written = ::write (descriptor, bytes, numBytes);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            // A write of zero bytes sets no errno; treating it as a full disk also keeps the loop
            // from running forever.
            noteWriteError (written < 0 ? errno : ENOSPC);
            return false;
        }
        // write() may take less than it was given: if 4096 of 10000 bytes go out, the next round
        // sends the other 5904.
        bytes += written;
        numBytes -= static_cast<size_t> (written);
    }
    return true;
}

void PendingFile::noteWriteError (int errorNumber)
{
    // The first error is the cause; later ones are mostly its consequences.
    if (writeError.isEmpty())
        writeError = describeSystemError (errorNumber);
}

juce::String PendingFile::commit()
{
    if (descriptor < 0)
        return openError.isNotEmpty() ? openError : "the file was not written";
    if (writeError.isNotEmpty())
    {
        const auto reason = writeError;
        discard();
        return reason;
    }

    juce::String reason;
    // EINVAL means the descriptor does not support syncing, which is no reason to lose the file.
    if (::fsync (descriptor) != 0 && errno != EINVAL)
        reason = describeSystemError (errno);
    if (::close (descriptor) != 0 && reason.isEmpty())
        reason = describeSystemError (errno);
    // Cleared even if close() failed, since the number may already belong to a file opened by
    // another thread.
    descriptor = -1;

    // rename() refuses to put a file over a folder, so an existing folder of that name stays as it is
    if (reason.isEmpty() &&
        ::rename (temporaryFile.getFullPathName().toRawUTF8(), finalFile.getFullPathName().toRawUTF8()) != 0)
        reason = describeSystemError (errno);

    if (reason.isNotEmpty())
        ::unlink (temporaryFile.getFullPathName().toRawUTF8());
    releaseSlot (slot);
    slot = -1;
    return reason;
}

void installInterruptCleanup()
{
    struct sigaction action
    {
    };
    action.sa_handler = removePendingFilesAndExit;
    sigemptyset (&action.sa_mask);
    action.sa_flags = static_cast<int> (SA_RESETHAND);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaction (signalNumber, &action, nullptr);
    std::signal (SIGXFSZ, SIG_IGN);
}

juce::String replaceFileAtomically (const juce::File& file, const void* data, size_t size)
{
    PendingFile pending (file);
    if (pending.getOpenError().isNotEmpty())
        return pending.getOpenError();
    // The result can be ignored because commit() returns the stored write error.
    pending.writeAll (data, size);
    return pending.commit();
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat sa
    {
    }, sb{};
    if (::stat (a.getFullPathName().toRawUTF8(), &sa) != 0 || ::stat (b.getFullPathName().toRawUTF8(), &sb) != 0)
        return false;
    // Device and inode together identify a file. A name that does not exist yet, such as a new
    // output, has already given false.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
} // namespace ombrelo::render
