#pragma once

#include <juce_core/juce_core.h>

namespace ombrelo::render
{
// A file being written: it lives under a unique hidden name beside its final name and only takes that
// name, complete and synced, in commit(). Until then it is removed on destruction, and also when the
// process is interrupted (see installInterruptCleanup), so no partial file is left anywhere.
class PendingFile
{
public:
    explicit PendingFile (const juce::File& finalFile);
    ~PendingFile();

    // Empty when the temporary file is open for writing, else why it could not be created.
    const juce::String& getOpenError() const { return openError; }
    int getDescriptor() const { return descriptor; }
    const juce::File& getFinalFile() const { return finalFile; }

    // Writes all of the bytes; false (with the reason in getWriteError) if any did not go out.
    bool writeAll (const void* data, size_t numBytes);
    void noteWriteError (int errorNumber);
    const juce::String& getWriteError() const { return writeError; }

    // Syncs and closes the file and renames it onto the final name. Empty on success, else the reason;
    // on failure the final name keeps whatever it held before.
    juce::String commit();

private:
    juce::File finalFile, temporaryFile;
    int descriptor = -1;
    int slot = -1;
    juce::String openError, writeError;

    void discard();

    JUCE_DECLARE_NON_COPYABLE (PendingFile)
};

// SIGINT, SIGTERM, SIGHUP (the terminal closed) and SIGPIPE (the reader of the messages went away)
// remove every pending file before the process ends by that signal; SIGXFSZ is
// ignored so that a file-size limit shows up as a failed write rather than a kill.
void installInterruptCleanup();

// Replaces `file` with `size` bytes of `data` through a pending file. Empty on success, else the reason.
juce::String replaceFileAtomically (const juce::File& file, const void* data, size_t size);

// Empty when a file may be put in place under this name (nothing there, a plain file or a link),
// else why not: a pipe or a device such as /dev/null must not be replaced by a plain file.
juce::String whyNotReplaceable (const juce::File& file);

// True when both names lead to one existing file (hard links and symbolic links included).
bool isSameFile (const juce::File& a, const juce::File& b);

juce::String describeSystemError (int errorNumber);
} // namespace ombrelo::render
