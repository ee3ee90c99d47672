#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>

namespace ombrelo::render
{
// A file as the system knows it, whatever names lead to it: two paths are one file when these agree.
struct FileIdentity
{
    dev_t device;
    ino_t inode;
    bool operator<(const FileIdentity& other) const
    {
        return device != other.device ? device < other.device : inode < other.inode;
    }
};

// The identity of what `f` names (links followed); false when nothing is there.
inline bool identify (const juce::File& f, FileIdentity& id)
{
    struct stat s
    {
    };
    if (::stat (f.getFullPathName().toRawUTF8(), &s) != 0)
        return false;
    id = {s.st_dev, s.st_ino};
    return true;
}
} // namespace ombrelo::render
