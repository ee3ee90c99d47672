/*
 * Writes an output under a temporary name beside its target and lets it take the target's name by
 * rename once it is complete. The constructor follows links, checks the target, arms a slot with
 * the temporary's path and opens the file; writeAll() keeps the first error, and commit() syncs,
 * closes, renames and only then gives the slot back. The slots are shared with the signal handler,
 * which unlinks the path in each armed one. Standard output goes round all this: no temporary, no
 * slot, no rename. The functions near the end set process-wide state: descriptors 0 to 2, signal
 * actions and the record of committed files.
 */
#include "PendingFile.h"

#include "FileIdentity.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ombrelo::render
{
namespace
{
    // The signal handler may only touch plain memory, so pending names live in fixed slots.
    constexpr int slotCount = 1024;

    // A slot goes from free to filling to armed and back to free. The handler reads `path` only in
    // the armed state, so a signal during the copy cannot make it unlink half a path.
    struct Slot
    {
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

    // Takes the first free slot and returns its index, or -1 when the path with its terminating
    // zero does not fit or all slots are taken. The constructor goes on writing with -1; the file
    // is then only left out of the signal cleanup.
    int armSlot (const juce::String& path)
    {
        const auto utf8 = path.toStdString();
        if (utf8.size() >= PATH_MAX)
            return -1;
        for (int i = 0; i < slotCount; ++i)
        {
            // A failed exchange overwrites `expected` with the state it found, so it has to be set
            // afresh for each slot.
            int expected = Slot::free;
            if (slots[static_cast<size_t> (i)].state.compare_exchange_strong (expected, Slot::filling))
            {
                auto& s = slots[static_cast<size_t> (i)];
                std::memcpy (s.path, utf8.c_str(), utf8.size() + 1);
                // Stored after the copy: whoever sees the slot armed also sees the whole path.
                s.state.store (Slot::armed);
                return i;
            }
        }
        return -1;
    }

    void releaseSlot (int slot)
    {
        if (slot >= 0)
            slots[static_cast<size_t> (slot)].state.store (Slot::free);
    }

    // May interrupt any code at any point, even inside malloc or with a mutex held, so it must
    // stay free of allocation, locks and juce::String.
    extern "C" void removePendingFilesAndExit (int signalNumber)
    {
        for (auto& s : slots)
            if (s.state.load() == Slot::armed)
                ::unlink (s.path);
        // With the default action back, raising the signal again ends the process by that signal,
        // and the parent sees the true cause instead of an exit code.
        std::signal (signalNumber, SIG_DFL);
        std::raise (signalNumber);
    }

    std::atomic<juce::uint64> pendingCounter{0};
    std::atomic<bool> standardOutputClosed{false};

    // A final name may use all the bytes a name can have, and the temporary adds to it, so a long
    // name contributes only its beginning (whole characters); the counter keeps the name unique.
    juce::String shortenedForTemporary (const juce::String& name)
    {
        constexpr size_t keptBytes = 200;
        if (name.getNumBytesAsUTF8() <= keptBytes)
            return name;
        auto kept = name;
        // Bytes are counted but characters are dropped: a name of 70 three-byte characters (210
        // bytes) comes down to 66 characters (198 bytes), never cut inside one.
        while (kept.getNumBytesAsUTF8() > keptBytes)
            kept = kept.dropLastCharacters (1);
        return kept;
    }

    // Files this process has put in place, when keepCommittedFilesApart() asked for it.
    struct CommittedFiles
    {
        // Guards both fields below; commit() holds it across its check, its rename and its entry.
        std::mutex lock;
        bool enabled = false;
        std::map<FileIdentity, juce::String> names;
    };

    CommittedFiles& committedFiles()
    {
        static CommittedFiles files;
        return files;
    }

    // "NAME.PID-N.partial" with a leading dot: the process id of the run that made it, or 0.
    pid_t partialOwner (const char* name)
    {
        const auto n = juce::String::fromUTF8 (name);
        if (!n.startsWithChar ('.') || !n.endsWith (".partial"))
            return 0;
        // For ".out.wav.4711-3.partial", dropping the 8 characters of ".partial" and taking what
        // follows the last dot gives "4711-3": process 4711, counter 3.
        const auto tag = n.dropLastCharacters (8).fromLastOccurrenceOf (".", false, false);
        const auto pid = tag.upToFirstOccurrenceOf ("-", false, false);
        const auto counter = tag.fromFirstOccurrenceOf ("-", false, false);
        // Anything that does not fit the pattern exactly counts as somebody else's file and yields
        // 0, which is never deleted. Nine digits at most keep the number within an int.
        if (!tag.containsChar ('-') || pid.isEmpty() || counter.isEmpty() || !pid.containsOnly ("0123456789") ||
            !counter.containsOnly ("0123456789") || pid.length() > 9)
            return 0;
        return static_cast<pid_t> (pid.getIntValue());
    }

    // A run ended by SIGKILL (or a power cut) could not remove its temporaries; the next run in that
    // folder removes those whose process is gone. Each folder is looked at once per run.
    void removeStalePartials (const juce::File& folder)
    {
        static std::mutex lock;
        static std::set<juce::String> cleaned;
        {
            const std::lock_guard<std::mutex> guard (lock);
            // insert() reports false for a folder already in the set. The lock covers only this
            // check, so another thread may go on while the first is still scanning.
            if (!cleaned.insert (folder.getFullPathName()).second)
                return;
        }
        DIR* d = ::opendir (folder.getFullPathName().toRawUTF8());
        if (d == nullptr)
            return;
        const auto self = ::getpid();
        while (const auto* entry = ::readdir (d))
        {
            const auto owner = partialOwner (entry->d_name);
            // Signal 0 delivers nothing and only asks whether the process exists. ESRCH alone
            // proves it gone; EPERM, for instance, means it runs under another user. An owner of 0
            // must stop here, since kill() would take it as the caller's process group.
            if (owner <= 0 || owner == self || ::kill (owner, 0) == 0 || errno != ESRCH)
                continue;
            ::unlinkat (::dirfd (d), entry->d_name, 0);
        }
        ::closedir (d);
    }

    size_t longestNameIn (const juce::File& folder)
    {
        // pathconf() gives -1 both on failure and where there is no limit; 255 is used for either.
        const auto limit = ::pathconf (folder.getFullPathName().toRawUTF8(), _PC_NAME_MAX);
        return limit > 0 ? static_cast<size_t> (limit) : 255;
    }
} // namespace

juce::String describeSystemError (int errorNumber)
{
    if (errorNumber == EFBIG)
        return "the file grew past the size this system allows";
    return juce::String (std::strerror (errorNumber)).toLowerCase();
}

bool isStandardOutput (const juce::File& file)
{
    return file.getFullPathName() == "/dev/stdout";
}

juce::File followLinks (const juce::File& file)
{
    // an existing target: the system resolves the whole chain
    if (char* resolved = ::realpath (file.getFullPathName().toRawUTF8(), nullptr); resolved != nullptr)
    {
        const auto target = juce::File (juce::String::fromUTF8 (resolved));
        std::free (resolved);
        return target;
    }
    // a dangling link: the name its last link gives, which writing creates; as many links as the
    // system itself follows before it gives up (ELOOP)
    auto f = file;
    for (int hop = 0; hop < 40; ++hop)
    {
        // readlink() writes no terminating zero, so the text is taken by the returned length
        // below.
        std::vector<char> target (PATH_MAX + 1, 0);
        const auto length = ::readlink (f.getFullPathName().toRawUTF8(), target.data(), PATH_MAX);
        // Ends the walk at the first name that is not a link or does not exist.
        if (length <= 0)
            return f;
        // A relative target counts from the folder of the link: /a/l leading to ../b/x.wav gives
        // /b/x.wav. An absolute one replaces the whole path.
        f = f.getParentDirectory().getChildFile (juce::String::fromUTF8 (target.data(), static_cast<int> (length)));
    }
    return f;
}

juce::String whyNotReplaceable (const juce::File& file)
{
    if (isStandardOutput (file))
        return {};
    const auto target = followLinks (file);
    const auto via = target == file ? juce::String() : " (the link leads to " + target.getFullPathName() + ")";
    // stat() follows every link, also those of /proc that lead to a pipe rather than to a name
    struct stat s
    {
    };
    const bool exists = ::stat (file.getFullPathName().toRawUTF8(), &s) == 0;
    if (!exists && errno == ELOOP)
        return "it is a symbolic link that leads round in a circle";
    // A folder passes this test; in commit() it is rename() that refuses it.
    if (exists && !S_ISREG (s.st_mode) && !S_ISDIR (s.st_mode))
        return "it is not a regular file (a pipe, socket or device), which is never replaced" + via +
               "; \"-\" writes to standard output";
    const auto bytes = static_cast<size_t> (target.getFileName().getNumBytesAsUTF8());
    if (const auto longest = longestNameIn (target.getParentDirectory()); bytes > longest)
        return "its name is " + juce::String (static_cast<juce::int64> (bytes)) + " bytes long, more than the " +
               juce::String (static_cast<juce::int64> (longest)) + " a file name may have there" + via;
    return {};
}

// Does not throw: on failure `openError` holds the reason, `descriptor` stays -1, and writeAll()
// and commit() refuse from then on.
PendingFile::PendingFile (const juce::File& target) : finalFile (target), targetFile (followLinks (target))
{
    openError = whyNotReplaceable (finalFile);
    if (openError.isNotEmpty())
        return;
    if (isStandardOutput (finalFile))
    {
        openStandardOutput();
        return;
    }
    removeStalePartials (targetFile.getParentDirectory());
    // Another round is made only when the name was already taken (EEXIST); any other error ends
    // the attempt at once.
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt)
    {
        // the process id and a counter make the name unique among running renders; O_EXCL makes sure
        const auto name = "." + shortenedForTemporary (targetFile.getFileName()) + "." +
                          juce::String (static_cast<int> (::getpid())) + "-" +
                          juce::String (static_cast<juce::int64> (++pendingCounter)) + ".partial";
        temporaryFile = targetFile.getSiblingFile (name);
        // Armed before the file exists, so no signal can fall between creating it and registering
        // it.
        slot = armSlot (temporaryFile.getFullPathName());
        descriptor =
            ::open (temporaryFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0)
        {
            // Saved at once, because later calls may change errno.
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

void PendingFile::openStandardOutput()
{
    struct stat s
    {
    };
    // fstat() alone is not enough: once reserveStandardDescriptors() has put /dev/null on
    // descriptor 1 it succeeds, and only the flag still tells that the output was closed.
    if (standardOutputClosed.load() || ::fstat (STDOUT_FILENO, &s) != 0)
    {
        openError = "standard output is closed";
        return;
    }
    if (::isatty (STDOUT_FILENO) != 0)
    {
        openError = "standard output is a terminal: send it to a file or a pipe (> out.wav, | program)";
        return;
    }
    stream = true;
    descriptor = STDOUT_FILENO;
    // Fails on a pipe. In a regular file it may be above 0: if earlier output left 100 bytes
    // there, the audio begins at offset 100.
    const auto offset = ::lseek (STDOUT_FILENO, 0, SEEK_CUR);
    seekable = S_ISREG (s.st_mode) && offset >= 0;
    startOffset = seekable ? static_cast<juce::int64> (offset) : 0;
}

PendingFile::~PendingFile()
{
    discard();
}

// Can be called again without effect, as the destructor does after commit(): `descriptor` and
// `slot` are -1 by then.
void PendingFile::discard()
{
    if (stream)
    {
        // Only let go, not closed: the descriptor belongs to the process, not to this object.
        descriptor = -1;
        return;
    }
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
    // After a first error nothing more is written, so later data cannot land behind a hole.
    if (writeError.isNotEmpty() || descriptor < 0)
        return false;
    auto* bytes = static_cast<const char*> (data);
    while (numBytes > 0)
    {
        // May take fewer bytes than asked: of 8192, perhaps 4096 now and the rest on the next
        // round.
        const auto written = ::write (descriptor, bytes, numBytes);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            // A write that returns 0 sets no errno, so it is reported as a full disk.
            noteWriteError (written < 0 ? errno : ENOSPC);
            return false;
        }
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
    if (stream)
    {
        // a pipe cannot be synced; a regular file behind standard output is
        if (seekable && ::fsync (descriptor) != 0 && errno != EINVAL)
            writeError = describeSystemError (errno);
        descriptor = -1;
        return writeError;
    }

    juce::String reason;
    // EINVAL means that this kind of file cannot be synced, which is no loss of data.
    if (::fsync (descriptor) != 0 && errno != EINVAL)
        reason = describeSystemError (errno);
    // close() can still report a write that failed late, as on network disks.
    if (::close (descriptor) != 0 && reason.isEmpty())
        reason = describeSystemError (errno);
    descriptor = -1;

    auto& committed = committedFiles();
    // Held to the end, so two threads committing to one file cannot both pass the check before
    // either is recorded.
    const std::lock_guard<std::mutex> guard (committed.lock);
    // Looks at what stands at the target now, before the rename replaces it.
    if (FileIdentity there{}; reason.isEmpty() && committed.enabled && identify (targetFile, there))
        if (const auto earlier = committed.names.find (there); earlier != committed.names.end())
            reason = "it is the file just written as \"" + earlier->second +
                     "\" under another name (a name differing only in case, or a linked folder)";

    // rename() refuses to put a file over a folder, so an existing folder of that name stays as it is
    if (reason.isEmpty() &&
        ::rename (temporaryFile.getFullPathName().toRawUTF8(), targetFile.getFullPathName().toRawUTF8()) != 0)
        reason = describeSystemError (errno);

    // The rename brings the temporary's inode to the target, so the identity to record is taken
    // afresh after it.
    if (reason.isNotEmpty())
        ::unlink (temporaryFile.getFullPathName().toRawUTF8());
    else if (FileIdentity placed{}; committed.enabled && identify (targetFile, placed))
        committed.names[placed] = finalFile.getFullPathName();
    // Not before the temporary is renamed or unlinked: until then a signal must still find its
    // path.
    releaseSlot (slot);
    slot = -1;
    return reason;
}

void reserveStandardDescriptors()
{
    // Goes upwards, so that the lower numbers are taken when open() looks for the lowest free one.
    for (int descriptor = 0; descriptor <= 2; ++descriptor)
    {
        if (::fcntl (descriptor, F_GETFD) != -1)
            continue;
        if (descriptor == STDOUT_FILENO)
            standardOutputClosed = true;
        // open() takes the lowest free number, which is this one
        const int placeholder = ::open ("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
        if (placeholder >= 0 && placeholder != descriptor)
            ::close (placeholder);
    }
}

void installInterruptCleanup()
{
    struct sigaction action
    {
    };
    action.sa_handler = removePendingFilesAndExit;
    sigemptyset (&action.sa_mask);
    // The action falls back to the default as the handler starts, so a fault inside it ends the
    // process instead of entering it again.
    action.sa_flags = static_cast<int> (SA_RESETHAND);
    // every signal whose default action ends the process, but SIGXFSZ (below) and the uncatchable
    // SIGKILL, whose leftovers the next run in the folder removes
    for (const int signalNumber :
         {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF,  SIGXCPU,
          SIGIO,  SIGPWR,  SIGSYS, SIGTRAP, SIGABRT, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,    SIGSTKFLT})
        sigaction (signalNumber, &action, nullptr);
    // With glibc these bounds are known only at run time, so they cannot join the list above.
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber)
        sigaction (signalNumber, &action, nullptr);
    // A write past the limit then fails with EFBIG, which describeSystemError() words.
    std::signal (SIGXFSZ, SIG_IGN);
}

// Call before the first commit: files put in place earlier are not recorded.
void keepCommittedFilesApart()
{
    auto& committed = committedFiles();
    const std::lock_guard<std::mutex> guard (committed.lock);
    committed.enabled = true;
}

juce::String replaceFileAtomically (const juce::File& file, const void* data, size_t size)
{
    PendingFile pending (file);
    if (pending.getOpenError().isNotEmpty())
        return pending.getOpenError();
    // The result can be ignored, since commit() returns the write error and discards the
    // temporary.
    pending.writeAll (data, size);
    return pending.commit();
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat sa
    {
    }, sb{};
    // A name that leads nowhere gives false, so an output that does not exist yet is never taken
    // for the input.
    if (::stat (a.getFullPathName().toRawUTF8(), &sa) != 0 || ::stat (b.getFullPathName().toRawUTF8(), &sb) != 0)
        return false;
    // Inode numbers are unique only within one device, so both must agree.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
} // namespace ombrelo::render
