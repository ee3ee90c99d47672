#pragma once

#include <juce_core/juce_core.h>

namespace ombrelo::render
{
// A file being written: it lives under a unique hidden name beside its final name and only takes that
// name, complete and synced, in commit(). Until then it is removed on destruction, and also when the
// process is interrupted (see installInterruptCleanup), so no partial file is left anywhere.
//
// A final name that is a symbolic link is followed: the file it leads to is replaced and the link stays.
// The name of standard output ("/dev/stdout", which the tool's "-" stands for) is written in place as a
// stream: nothing is renamed, and what went out before a failure cannot be taken back.
class PendingFile
{
public:
    explicit PendingFile (const juce::File& finalFile);
    ~PendingFile();

    // Empty when the temporary file is open for writing, else why it could not be created.
    const juce::String& getOpenError() const { return openError; }
    int getDescriptor() const { return descriptor; }
    const juce::File& getFinalFile() const { return finalFile; }

    // True when writing standard output; seekable then only when it was sent to a regular file.
    bool isStream() const { return stream; }
    bool canSeek() const { return seekable; }
    // Where the file begins on its descriptor (standard output may already hold earlier output).
    juce::int64 getStartOffset() const { return startOffset; }

    // Writes all of the bytes; false (with the reason in getWriteError) if any did not go out.
    bool writeAll (const void* data, size_t numBytes);
    void noteWriteError (int errorNumber);
    const juce::String& getWriteError() const { return writeError; }

    // Syncs and closes the file and renames it onto the final name. Empty on success, else the reason;
    // on failure the final name keeps whatever it held before.
    juce::String commit();

private:
    juce::File finalFile, targetFile, temporaryFile;
    int descriptor = -1;
    int slot = -1;
    bool stream = false, seekable = true;
    juce::int64 startOffset = 0;
    juce::String openError, writeError;

    void openStandardOutput();
    void discard();

    JUCE_DECLARE_NON_COPYABLE (PendingFile)
};

// Puts /dev/null on any of descriptors 0, 1 and 2 the process was started without, so that no file
// opened later takes one of their numbers (audio for standard output would land in it); writing to
// standard output is then refused as closed. Call first, before anything is opened.
void reserveStandardDescriptors();

// Every signal that would end the process (SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGALRM, SIGUSR1,
// SIGXCPU, the fault signals and the rest) removes every pending file before the process ends by that
// signal; SIGXFSZ is ignored so that a file-size limit shows up as a failed write rather than a kill.
void installInterruptCleanup();

// From now on a commit refuses to put a file where this process has already put one, under whatever
// name it reached it (another case on a case-insensitive disk, a linked folder): two outputs of one run
// that turn out to be one file are told apart by device and inode, and the second is refused.
void keepCommittedFilesApart();

// Replaces `file` with `size` bytes of `data` through a pending file. Empty on success, else the reason.
juce::String replaceFileAtomically (const juce::File& file, const void* data, size_t size);

// Empty when a file may be put in place under this name (nothing there, a plain file, a link to one, or
// standard output), else why not: a pipe or a device such as /dev/null, also behind a link, must not be
// replaced by a plain file, and a name longer than its folder allows could never be created.
juce::String whyNotReplaceable (const juce::File& file);

// The file a name leads to once every symbolic link on it is followed (the name itself when it is not a
// link; the target of a dangling link, which writing creates).
juce::File followLinks (const juce::File& file);

// True for the name that stands for standard output.
bool isStandardOutput (const juce::File& file);

// True when both names lead to one existing file (hard links and symbolic links included).
bool isSameFile (const juce::File& a, const juce::File& b);

juce::String describeSystemError (int errorNumber);
} // namespace ombrelo::render
