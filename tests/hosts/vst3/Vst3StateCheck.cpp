// The built VST3 bundle loaded as a host loads it (dlopen, the module entry, the factory, a
// component), with saved chunks handed to IComponent::setState through a memory stream. Nothing
// of the framework is linked here: only the VST3 interfaces.
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <optional>
#include <string>
#include <vector>

using namespace Steinberg;

DEF_CLASS_IID (Vst::IComponent)

namespace
{
using Bytes = std::vector<uint8_t>;

// A host's stream over a byte vector, with its size known, as most hosts hand it over.
class MemoryStream : public IBStream, public ISizeableStream
{
public:
    explicit MemoryStream (Bytes initial = {}) : data (std::move (initial)) {}
    virtual ~MemoryStream() = default;

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, IBStream::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
            *obj = static_cast<IBStream*> (this);
        else if (FUnknownPrivate::iidEqual (iid, ISizeableStream::iid))
            *obj = static_cast<ISizeableStream*> (this);
        else
            return (*obj = nullptr), kNoInterface;
        addRef();
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return ++refs; }
    uint32 PLUGIN_API release() override { return --refs; } // lives on the test's stack

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto n = static_cast<size_t> (std::max<int64> (0, std::min<int64> (numBytes, size() - position)));
        std::memcpy (buffer, data.data() + position, n);
        position += static_cast<int64> (n);
        if (numBytesRead != nullptr)
            *numBytesRead = static_cast<int32> (n);
        return kResultOk;
    }
    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        const auto* b = static_cast<const uint8_t*> (buffer);
        data.resize (std::max<size_t> (data.size(), static_cast<size_t> (position + numBytes)));
        std::memcpy (data.data() + position, b, static_cast<size_t> (numBytes));
        position += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        position = mode == kIBSeekSet ? pos : mode == kIBSeekCur ? position + pos : size() + pos;
        if (result != nullptr)
            *result = position;
        return kResultTrue;
    }
    tresult PLUGIN_API tell (int64* pos) override { return (*pos = position), kResultTrue; }
    tresult PLUGIN_API getStreamSize (int64& s) override { return (s = size()), kResultTrue; }
    tresult PLUGIN_API setStreamSize (int64 s) override { return data.resize (static_cast<size_t> (s)), kResultTrue; }

    Bytes data;

private:
    int64 size() const { return static_cast<int64> (data.size()); }
    int64 position = 0;
    uint32 refs = 1;
};

// the bundle's module as built; OMBRELO_VST3_MODULE names another build's
const char* modulePath()
{
    const char* other = std::getenv ("OMBRELO_VST3_MODULE");
    return other != nullptr ? other : OMBRELO_VST3_MODULE;
}

// the module, loaded once for all tests and kept until the process ends, as hosts keep it
IPluginFactory* factory()
{
    static IPluginFactory* loaded = []() -> IPluginFactory*
    {
        void* module = dlopen (modulePath(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            return nullptr;
        using Entry = bool (*) (void*);
        if (auto entry = reinterpret_cast<Entry> (dlsym (module, "ModuleEntry")); entry == nullptr || !entry (module))
            return nullptr;
        using GetFactory = IPluginFactory* (*)();
        auto get = reinterpret_cast<GetFactory> (dlsym (module, "GetPluginFactory"));
        return get != nullptr ? get() : nullptr;
    }();
    return loaded;
}

Vst::IComponent* createComponent()
{
    auto* f = factory();
    if (f == nullptr)
        return nullptr;

    for (int32 i = 0; i < f->countClasses(); ++i)
    {
        PClassInfo info;
        if (f->getClassInfo (i, &info) != kResultOk || std::strcmp (info.category, kVstAudioEffectClass) != 0)
            continue;
        void* obj = nullptr;
        if (f->createInstance (info.cid, Vst::IComponent::iid, &obj) != kResultOk || obj == nullptr)
            return nullptr;
        auto* component = static_cast<Vst::IComponent*> (obj);
        component->initialize (nullptr);
        return component;
    }
    return nullptr;
}

// Our state block for a document of PARAM entries, as the plug-in writes it.
Bytes stateBlock (const std::string& entries)
{
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMETERS>" + entries + "</PARAMETERS>";
    Bytes b = {'V', 'C', '2', '!'};
    const auto n = static_cast<uint32_t> (text.size());
    for (int i = 0; i < 4; ++i)
        b.push_back (static_cast<uint8_t> (n >> (8 * i)));
    b.insert (b.end(), text.begin(), text.end());
    b.push_back (0);
    return b;
}

// The wrapper's tree: its type, one entry "Bypass" holding a switch, no children.
Bytes bypassTree (bool bypassed)
{
    const std::string head = std::string ("JUCEPrivateData") + '\0';
    Bytes t (head.begin(), head.end());
    t.insert (t.end(), {1, 1}); // one entry
    const std::string name = std::string ("Bypass") + '\0';
    t.insert (t.end(), name.begin(), name.end());
    t.insert (t.end(), {1, 1, static_cast<uint8_t> (bypassed ? 2 : 3)}); // one byte: the switch
    t.push_back (0);                                                     // no children
    return t;
}

// A chunk as the wrapper saves it: our block, eight zero bytes, the tree, its size, the word.
Bytes chunkOf (const Bytes& block, const Bytes& tree, std::optional<uint64_t> sizeField = {})
{
    Bytes c = block;
    c.insert (c.end(), 8, 0);
    c.insert (c.end(), tree.begin(), tree.end());
    const uint64_t size = sizeField.value_or (tree.size());
    for (int i = 0; i < 8; ++i)
        c.push_back (static_cast<uint8_t> (size >> (8 * i)));
    const std::string word = "JUCEPrivateData";
    c.insert (c.end(), word.begin(), word.end());
    return c;
}

struct Vst3State : ::testing::Test
{
    void SetUp() override
    {
        component = createComponent();
        ASSERT_NE (component, nullptr) << "cannot load " << modulePath();
    }
    void TearDown() override
    {
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }

    Bytes saved()
    {
        MemoryStream out;
        EXPECT_EQ (component->getState (&out), kResultOk);
        return out.data;
    }
    std::string savedText()
    {
        const auto s = saved();
        return std::string (s.begin(), s.end());
    }
    void load (const Bytes& chunk)
    {
        MemoryStream in (chunk);
        component->setState (&in);
    }

    Vst::IComponent* component = nullptr;
};

TEST_F (Vst3State, IntactChunkRestoresValuesAndTheWrappersSwitch)
{
    load (chunkOf (stateBlock ("<PARAM id=\"mix\" value=\"10.0\"/>"), bypassTree (true)));

    const auto text = savedText();
    EXPECT_NE (text.find ("id=\"mix\" value=\"10.0\""), std::string::npos);
    // the trailer of the next save holds the switch as it was restored
    const auto saved = this->saved();
    const auto tree = bypassTree (true);
    EXPECT_TRUE (std::search (saved.begin(), saved.end(), tree.begin(), tree.end()) != saved.end());
}

TEST_F (Vst3State, ChunkWithoutTrailerIsOurBlockAlone)
{
    load (stateBlock ("<PARAM id=\"mix\" value=\"20.0\"/>"));
    EXPECT_NE (savedText().find ("id=\"mix\" value=\"20.0\""), std::string::npos);
}

struct DamagedChunk
{
    const char* what;
    Bytes chunk;
};

TEST_F (Vst3State, DamagedTrailerChangesNothing)
{
    load (chunkOf (stateBlock ("<PARAM id=\"mix\" value=\"30.0\"/>"), bypassTree (true)));
    const auto before = saved();

    const auto block = stateBlock ("<PARAM id=\"mix\" value=\"70.0\"/>");
    const auto tree = bypassTree (false);
    // the tree with `count` bytes at `at` replaced by `bytes`
    const auto treeWith = [&tree] (size_t at, size_t count, std::initializer_list<uint8_t> bytes)
    {
        Bytes t (tree.begin(), tree.begin() + static_cast<long> (at));
        t.insert (t.end(), bytes);
        t.insert (t.end(), tree.begin() + static_cast<long> (at + count), tree.end());
        return t;
    };
    const size_t entryCountAt = 16, childCountAt = tree.size() - 1;

    const DamagedChunk cases[] = {
        {"size field all ones", chunkOf (block, tree, ~uint64_t{0})},
        {"size field past the start", chunkOf (block, tree, block.size() + tree.size() + 9)},
        // the wrapper took the low 32 bits as the count and the whole field as the offset
        {"size field of a terabyte and a tree", chunkOf (block, tree, (uint64_t{1} << 40) + tree.size())},
        {"size field a byte short", chunkOf (block, tree, tree.size() - 1)},
        {"size field reaching into our block", chunkOf (block, tree, tree.size() + 12)},
        {"entry count of two thousand million",
         chunkOf (block, treeWith (entryCountAt, 2, {4, 0xff, 0xff, 0xff, 0x7f}))},
        {"child count of two thousand million",
         chunkOf (block, treeWith (childCountAt, 1, {4, 0xff, 0xff, 0xff, 0x7f}))},
        {"another tree type", chunkOf (block, treeWith (0, 1, {'X'}))},
        {"only the word", Bytes{'J', 'U', 'C', 'E', 'P', 'r', 'i', 'v', 'a', 't', 'e', 'D', 'a', 't', 'a'}},
        {"intact trailer after a damaged block", chunkOf (Bytes (block.begin(), block.begin() + 30), tree)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        load (c.chunk);
        EXPECT_EQ (saved(), before);
    }
}
} // namespace
