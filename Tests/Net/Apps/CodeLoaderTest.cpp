// Game code loaded from bytes shares the host's state: the library registers a reflected type
// and fills a message's codec slots, and the host finds the type in the one registry, writes and
// reads the message through those slots, and sees the library join the global manager's
// per-frame list. Only meaningful with the shared Corvane libraries (the default build).
#ifdef CORVANE_TEST_GAME_LIBRARY
#include <gtest/gtest.h>

#include <any>
#include <memory>

#include <corvane/framework/CoreKit/GlobalManager.h>
#include <corvane/net/wire/NetworkReader.h>
#include <corvane/net/wire/NetworkWriter.h>
#include <corvane/platform/Code/CodeLoader.h>
#include <corvane/platform/IO/File.h>
#include <corvane/platform/Reflection/Reflection.h>
#include "SharedGame.h"

namespace {

const Engine::Assembly* LoadGame() {
    static const Engine::Assembly* assembly = [] {
        auto bytes = Engine::File::ReadAllBytes(CORVANE_TEST_GAME_LIBRARY);
        EXPECT_TRUE(bytes.has_value());
        return bytes ? Engine::CodeLoader::Load(*bytes, "HotUpdate") : nullptr;
    }();
    return assembly;
}

}  // namespace

TEST(CodeLoaderTest, LibraryFromBytesSharesRegistrySlotsAndGlobalLists) {
    using Corvane::Net::Reader;
    using Corvane::Net::Writer;
    ASSERT_EQ(Writer<SharedGame::ChatMessage>::write, nullptr);  // the host never fills them

    const Engine::Assembly* assembly = LoadGame();
    ASSERT_NE(assembly, nullptr);
    EXPECT_EQ(assembly, Engine::Reflection::GetAssembly("HotUpdate"));
    const Engine::Type* type = Engine::Reflection::FindType("SharedGame.Score");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->GetAssembly(), assembly);

    // The message codec the library registered is the host's slot.
    ASSERT_NE(Writer<SharedGame::ChatMessage>::write, nullptr);
    ASSERT_NE(Reader<SharedGame::ChatMessage>::read, nullptr);
    Corvane::Net::NetworkWriter writer;
    SharedGame::ChatMessage sent;
    sent.sender = 7;
    sent.text = "你好";
    writer.Write(sent);
    Corvane::Net::NetworkReader reader(writer.ToArraySegment());
    const auto received = reader.Read<SharedGame::ChatMessage>();
    EXPECT_EQ(received.sender, 7u);
    EXPECT_EQ(received.text, "你好");

    // An instance made through the registry joins the host's per-frame list.
    auto score = type->CreateInstance<SharedGame::ScoreBase>();
    ASSERT_NE(score, nullptr);
    Engine::Reflection::FromJson(Engine::Ref(*score), {{"points", 12}});
    EXPECT_EQ(Engine::Reflection::ToJson(Engine::Ref(*score))["points"], 12);
    const Engine::MethodInfo* join = type->GetMethod("JoinUpdate");
    ASSERT_NE(join, nullptr);
    ASSERT_TRUE(join->Invoke(Engine::Ref(*score)));
    Corvane::GlobalManager::OnUpdate.Invoke();
    Corvane::GlobalManager::OnUpdate.Invoke();
    EXPECT_EQ(Engine::Reflection::ToJson(Engine::Ref(*score))["frames"], 2);
    ASSERT_TRUE(type->GetMethod("LeaveUpdate")->Invoke(Engine::Ref(*score)));
    EXPECT_TRUE(Corvane::GlobalManager::OnUpdate.empty());
}

TEST(CodeLoaderTest, RefusesBytesThatAreNotALibraryForThisMachine) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    auto elf = *Engine::File::ReadAllBytes(CORVANE_TEST_GAME_LIBRARY);
    auto otherMachine = elf;
    otherMachine[18] ^= 0x55;  // e_machine
    auto truncated = std::vector<std::uint8_t>(elf.begin(), elf.begin() + 40);
    auto cut = std::vector<std::uint8_t>(elf.begin(), elf.begin() + static_cast<std::ptrdiff_t>(elf.size() / 2));
    const Case cases[] = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"truncated header", truncated},
        {"other machine", otherMachine},
        {"cut in half", cut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(Engine::CodeLoader::Load(c.bytes, std::string("Broken-") + c.what), std::runtime_error);
    }
    EXPECT_EQ(Engine::Reflection::GetAssembly("Broken-cut in half"), nullptr);
}

TEST(CodeLoaderTest, MetadataSupplementOnlyChecksTheBytes) {
    using Engine::SupplementResult;
    auto elf = *Engine::File::ReadAllBytes(CORVANE_TEST_GAME_LIBRARY);
    EXPECT_EQ(Engine::CodeLoader::SupplementMetadata(elf), SupplementResult::Ok);
    const std::vector<std::uint8_t> opaque = {'m', 'e', 't', 'a'};
    EXPECT_EQ(Engine::CodeLoader::SupplementMetadata(opaque), SupplementResult::Ok);
    EXPECT_EQ(Engine::CodeLoader::SupplementMetadata({}), SupplementResult::Empty);
    elf[18] ^= 0x55;
    EXPECT_EQ(Engine::CodeLoader::SupplementMetadata(elf), SupplementResult::WrongMachine);
    EXPECT_EQ(Engine::Reflection::GetAssembly("mscorlib.dll"), nullptr);  // nothing was loaded
}
#endif
