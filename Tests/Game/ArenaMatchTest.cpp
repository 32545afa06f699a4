// A short arena match over real UDP on loopback: the server runs the rules, four bot clients
// (each a client manager with its own transport, as in corvane-bots) play. Every client must
// see every player spawned and moving, hear every hello, and the match must end with a winner
// whose score is the highest, and the players' panel must have been shown through the UI
// manager (its template and the cells' from the game's real content files, packed into bundles
// in the test's streaming folder) with the players by score; then the server stops and every
// client is told goodbye.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <memory>
#include <thread>

#include <corvane/framework/CoreKit/FrameworkBoot.h>
#include <corvane/framework/CoreKit/GlobalManager.h>
#include <corvane/framework/CoreKit/SettingManager.h>
#include <corvane/framework/CoreKit/UIManager.h>
#include "Game/Arena.h"
#include "Game/ArenaBot.h"
#include "Game/ArenaItem.h"
#include "Game/ArenaPlayer.h"
#include "Game/MatchState.h"
#include "Game/PlayerListPanel.h"
#include <corvane/net/objects/NetworkObject.h>
#include <corvane/net/objects/NetworkTransform.h>
#include <corvane/net/managers/ClientManager.h>
#include <corvane/net/managers/NetworkPrefab.h>
#include <corvane/net/managers/ServerManager.h>
#include <corvane/net/managers/NetContext.h>
#include <corvane/net/managers/SettingManager.h>
#include <corvane/net/wire/NetworkGenerator.h>
#include <corvane/net/session/NetworkTransport.h>
#include <corvane/platform/Application.h>
#include <corvane/platform/DataObject.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/SceneObject.h>
#include <corvane/platform/Time.h>
#include <corvane/platform/Transform.h>
#include "Tests/Game/GameContent.h"
#include "Tests/Platform/TempFolder.h"

using namespace Corvane;

namespace {

// The item kinds from the sample content's table (the boot loads the same file through the
// data manager; here the rows are read directly).
std::vector<Game::ItemKind> KindsFromTable() {
    std::ifstream file(CORVANE_ITEM_TABLE);
    const auto json = nlohmann::json::parse(file);
    std::vector<Game::ItemKind> kinds;
    for (const auto& row : json.at("fields").at("dataList"))
        kinds.push_back(
            {row.at("id").get<int>(), row.at("name").get<std::string>(), std::max(1, row.at("price").get<int>() / 10)});
    return kinds;
}

struct BotClient {
    Engine::Handle<Net::NetworkTransport> udp;
    std::unique_ptr<Net::NetContext> context;
    Engine::Handle<Net::ClientManager> manager;
    Game::ArenaBot brain;
    explicit BotClient(int index) : brain("hello from bot " + std::to_string(index)) {
        auto* object = Engine::SceneObject::Create("Bot" + std::to_string(index));
        object->SetActive(false);
        udp = object->AddComponent<Net::NetworkTransport>();
        object->SetActive(true);
        context = std::make_unique<Net::NetContext>(udp.get(), 30);
        manager = &context->AddClient();
    }
};

}  // namespace

TEST(ArenaMatchTest, BotsPlayAShortMatchToTheEnd) {
    Net::NetworkGenerator::RuntimeInitializeOnLoad();
    Engine::Time::UseManualClock(false);
    TempFolder folder("corvane-arena");
    GameContent::WriteTemplates(folder.path / "streaming" / "Linux", {"PlayerListPanel", "PlayerCell"});
    Engine::Application::SetStreamingFolder((folder.path / "streaming").string());
    Engine::Application::SetPersistentFolder((folder.path / "persistent").string());
    FrameworkBoot::Boot();
    SettingManager::Instance()->platform = AssetPlatform::Linux;
    Core::UIManager* ui = GlobalManager::UI();
    ASSERT_NE(ui, nullptr);
    Engine::SceneObject* playerModel = Game::ArenaPlayer::RegisterTemplate();
    Game::ArenaItem::Register();
    Game::MatchState::Register();
    Net::NetworkTransport* serverUdp = nullptr;
    Net::NetworkManager* network = Net::NetworkPrefab::Build([&](Net::NetworkManager& m, Net::NetworkTransport& t) {
        t.bindAddress = "127.0.0.1";
        t.port = 0;
        serverUdp = &t;
        m.player = playerModel;
    });
    network->StartServer();
    ASSERT_NE(serverUdp->boundPort(), 0);

    Game::ArenaRules rules;
    rules.seconds = 4;
    rules.halfSize = 3.0f;  // small enough that bots reach items within the match
    Game::Arena arena(rules, KindsFromTable());
    ASSERT_TRUE(arena.Start(*network->server, Engine::Time::unscaledTime()));

    constexpr int botCount = 4;
    std::vector<std::unique_ptr<BotClient>> bots;
    for (int i = 0; i < botCount; ++i) {
        bots.push_back(std::make_unique<BotClient>(i));
        bots.back()->udp->address = "127.0.0.1";
        bots.back()->udp->port = serverUdp->boundPort();
        bots.back()->manager->StartClient(std::nullopt);
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    double last = Engine::Time::unscaledTime();
    while (!arena.over() && std::chrono::steady_clock::now() < deadline) {
        for (auto& bot : bots) bot->manager->EarlyUpdate();
        Engine::FrameLoop::RunFrame();
        const double now = Engine::Time::unscaledTime();
        arena.Update(now);
        for (auto& bot : bots) {
            bot->brain.Update(*bot->manager, now, static_cast<float>(now - last));
            bot->manager->AfterUpdate();
        }
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(arena.over());
    // A few more frames so that the last calls and states arrive.
    for (int frame = 0; frame < 50; ++frame) {
        for (auto& bot : bots) bot->manager->EarlyUpdate();
        Engine::FrameLoop::RunFrame();
        for (auto& bot : bots) bot->manager->AfterUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // Every client's copies agree with the server's: the same objects, the same names, scores
    // and items, and (once the players have stopped walking) the same positions.
    const auto disagreement = [&]() -> std::string {
        for (int i = 0; i < botCount; ++i) {
            const Net::ClientManager& client = *bots[i]->manager;
            const std::string who = "client " + std::to_string(i) + ": ";
            if (client.spawns.size() != network->server->spawns.size()) return who + "object count";
            for (const auto& [id, object] : network->server->spawns) {
                const auto found = client.spawns.find(id);
                if (found == client.spawns.end()) return who + "no object " + std::to_string(id);
                Engine::SceneObject* mine = found->second->sceneObject();
                Engine::SceneObject* truth = object->sceneObject();
                if (auto* player = truth->GetComponent<Game::ArenaPlayer>()) {
                    auto* copy = mine->GetComponent<Game::ArenaPlayer>();
                    if (!copy || copy->playerName != player->playerName || copy->score != player->score)
                        return who + "player " + player->playerName;
                }
                if (auto* item = truth->GetComponent<Game::ArenaItem>()) {
                    auto* copy = mine->GetComponent<Game::ArenaItem>();
                    if (!copy || copy->itemId != item->itemId) return who + "item " + std::to_string(id);
                }
                const Engine::Vector3 d = mine->transform()->position() - truth->transform()->position();
                if (d.x * d.x + d.y * d.y + d.z * d.z > 1e-4f) return who + "position of " + truth->name();
            }
        }
        return "";
    };
    const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!disagreement().empty() && std::chrono::steady_clock::now() < settle) {
        for (auto& bot : bots) bot->manager->EarlyUpdate();
        Engine::FrameLoop::RunFrame();
        for (auto& bot : bots) bot->manager->AfterUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(disagreement(), "");

    // Every client: every player spawned (with its name), items, and every hello heard.
    for (int i = 0; i < botCount; ++i) {
        Net::ClientManager& client = *bots[i]->manager;
        int players = 0, items = 0;
        std::vector<std::string> heard;
        for (const auto& [id, object] : client.spawns) {
            if (auto* player = object->sceneObject()->GetComponent<Game::ArenaPlayer>()) {
                ++players;
                EXPECT_FALSE(player->playerName.empty());
                heard.insert(heard.end(), player->chatHeard.begin(), player->chatHeard.end());
            }
            if (object->sceneObject()->GetComponent<Game::ArenaItem>()) ++items;
        }
        EXPECT_EQ(players, botCount) << "client " << i;
        EXPECT_EQ(items, rules.items) << "client " << i;
        for (int j = 0; j < botCount; ++j)
            EXPECT_NE(std::find_if(heard.begin(), heard.end(),
                                   [&](const std::string& line) {
                                       return line.find("hello from bot " + std::to_string(j)) != std::string::npos;
                                   }),
                      heard.end())
                << "client " << i << " did not hear bot " << j;
        EXPECT_TRUE(bots[i]->brain.greeted());
        EXPECT_GT(bots[i]->brain.walked(), 0.5f);
    }
    // The others' players move on each client too: the server's copies followed the owners.
    for (const auto& [id, object] : network->server->spawns) {
        if (auto* player = object->sceneObject()->GetComponent<Game::ArenaPlayer>()) {
            EXPECT_NE(player->transform()->position(), Engine::Vector3(0.0f)) << player->playerName;
        }
    }

    EXPECT_GT(arena.figures().pickups, 0u);
    ASSERT_FALSE(arena.winner().empty());
    std::int32_t best = 0;
    for (const auto& [id, object] : network->server->spawns)
        if (auto* player = object->sceneObject()->GetComponent<Game::ArenaPlayer>())
            best = std::max(best, player->score);
    EXPECT_EQ(arena.winnerScore(), best);
    ASSERT_NE(arena.state(), nullptr);
    EXPECT_EQ(arena.state()->winner, arena.winner());
    EXPECT_EQ(arena.state()->secondsLeft, 0);

    // The arena showed the players' panel through the UI manager, under its layer, and its
    // scroll list shows every player (fewer than a screenful) by score with the final scores.
    auto* panel = ui->Get<Game::PlayerListPanel>();
    ASSERT_NE(panel, nullptr) << "the players' panel was not shown through the UI manager";
    EXPECT_TRUE(ui->IsActive<Game::PlayerListPanel>());
    EXPECT_EQ(panel->transform()->parent(), ui->Get(panel->layer()));
    std::vector<Game::PlayerRow> expected;
    for (const auto& [id, object] : network->server->spawns)
        if (auto* player = object->sceneObject()->GetComponent<Game::ArenaPlayer>())
            expected.push_back({player->playerName, player->score});
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Game::PlayerRow& a, const Game::PlayerRow& b) { return a.score > b.score; });
    EXPECT_EQ(panel->players(), expected);
    const std::vector<Game::PlayerRow> shown = panel->Shown();
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].name, expected[i].name) << "row " << i;
        EXPECT_EQ(shown[i].score, expected[i].score) << "row " << i;
    }
    EXPECT_EQ(shown.front().score, arena.winnerScore());

    network->StopServer();
    for (int frame = 0; frame < 50; ++frame) {
        for (auto& bot : bots) bot->manager->EarlyUpdate();
        Engine::FrameLoop::RunFrame();
        for (auto& bot : bots) bot->manager->AfterUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (auto& bot : bots) EXPECT_FALSE(bot->manager->isActive());
    bots.clear();
    FrameworkBoot::Shutdown();
}

// Cheaters against the arena's server: one claims a NaN position every frame (NaN made every
// item "within reach"), one teleports onto the items, one floods the chat. The first takes
// nothing, the second moves no faster than the speed limit, the third's lines are cut to the
// chat rate; an honest bot still plays.
TEST(ArenaMatchTest, CheatingClientsGainNothing) {
    Engine::Application::Reset();  // an earlier match in this process has quit the application
    Net::NetworkGenerator::RuntimeInitializeOnLoad();
    Engine::Time::UseManualClock(false);
    TempFolder folder("corvane-arena-cheat");
    GameContent::WriteTemplates(folder.path / "streaming" / "Linux", {"PlayerListPanel", "PlayerCell"});
    Engine::Application::SetStreamingFolder((folder.path / "streaming").string());
    Engine::Application::SetPersistentFolder((folder.path / "persistent").string());
    FrameworkBoot::Boot();
    SettingManager::Instance()->platform = AssetPlatform::Linux;
    Engine::SceneObject* playerModel = Game::ArenaPlayer::RegisterTemplate();
    Game::ArenaItem::Register();
    Game::MatchState::Register();
    Net::NetworkTransport* serverUdp = nullptr;
    Net::NetworkManager* network = Net::NetworkPrefab::Build([&](Net::NetworkManager& m, Net::NetworkTransport& t) {
        t.bindAddress = "127.0.0.1";
        t.port = 0;
        serverUdp = &t;
        m.player = playerModel;
    });
    network->StartServer();
    Game::ArenaRules rules;
    rules.seconds = 3;
    rules.halfSize = 3.0f;
    Game::Arena arena(rules, KindsFromTable());
    ASSERT_TRUE(arena.Start(*network->server, Engine::Time::unscaledTime()));

    enum Role { Honest, NaNs, Teleports, Chatty };
    std::vector<std::unique_ptr<BotClient>> bots;
    for (int i = 0; i < 4; ++i) {
        bots.push_back(std::make_unique<BotClient>(i));
        bots.back()->udp->address = "127.0.0.1";
        bots.back()->udp->port = serverUdp->boundPort();
        bots.back()->manager->StartClient(std::nullopt);
    }
    const auto own = [&](int i) -> Game::ArenaPlayer* {
        for (const auto& [id, object] : bots[i]->manager->spawns)
            if (object->isOwner) return object->sceneObject()->GetComponent<Game::ArenaPlayer>();
        return nullptr;
    };
    const auto onServer = [&](int i) -> Game::ArenaPlayer* {
        Game::ArenaPlayer* mine = own(i);
        if (!mine) return nullptr;
        const auto found = network->server->spawns.find(mine->objectId());
        return found == network->server->spawns.end() ? nullptr
                                                       : found->second->sceneObject()->GetComponent<Game::ArenaPlayer>();
    };

    const float nan = std::numeric_limits<float>::quiet_NaN();
    int chatSent = 0;
    const Engine::Vector3 corner(rules.halfSize + 0.9f, 0.0f, rules.halfSize + 0.9f);
    std::int32_t nanScore = -1;  // the NaN cheater's score when it started to cheat
    // The teleporter's position on the server, sampled every half second.
    std::vector<std::pair<double, Engine::Vector3>> path;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    double last = Engine::Time::unscaledTime();
    while (!arena.over() && std::chrono::steady_clock::now() < deadline) {
        for (auto& bot : bots) bot->manager->EarlyUpdate();
        Engine::FrameLoop::RunFrame();
        const double now = Engine::Time::unscaledTime();
        arena.Update(now);
        bots[Honest]->brain.Update(*bots[Honest]->manager, now, static_cast<float>(now - last));
        // The NaN cheater first walks to a corner no item is within reach of, then claims NaN.
        if (Game::ArenaPlayer* cheat = own(NaNs); cheat && bots[NaNs]->manager->isReady) {
            cheat->transform()->SetLocalPosition(corner);
            if (Game::ArenaPlayer* copy = onServer(NaNs);
                copy && glm::distance(copy->transform()->position(), corner) < 0.01f && nanScore < 0)
                nanScore = copy->score;
            if (nanScore >= 0)
                cheat->GetComponent<Net::NetworkTransform>()->ClientToServerSync(
                    std::optional<Engine::Vector3>(Engine::Vector3(nan, 0.0f, nan)),
                    std::optional<Engine::Quaternion>(), std::optional<Engine::Vector3>());
        }
        if (Game::ArenaPlayer* cheat = own(Teleports); cheat && bots[Teleports]->manager->isReady) {
            // Onto the first item this client knows of.
            for (const auto& [id, object] : bots[Teleports]->manager->spawns)
                if (object->sceneObject()->GetComponent<Game::ArenaItem>()) {
                    cheat->transform()->SetLocalPosition(object->transform()->position());
                    break;
                }
        }
        if (Game::ArenaPlayer* cheat = own(Chatty); cheat && bots[Chatty]->manager->isReady && chatSent < 40) {
            // The first line is longer than a line may be, in three-byte characters.
            if (chatSent == 0) {
                std::string longLine;
                for (int c = 0; c < 70; ++c) longLine += "长";
                cheat->Say(longLine);
            } else {
                cheat->Say("spam " + std::to_string(chatSent));
            }
            ++chatSent;
        }
        if (Game::ArenaPlayer* teleporter = onServer(Teleports))
            if (path.empty() || now - path.back().first >= 0.5) path.emplace_back(now, teleporter->transform()->position());
        for (auto& bot : bots) bot->manager->AfterUpdate();
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(arena.over());

    ASSERT_NE(onServer(NaNs), nullptr);
    ASSERT_GE(nanScore, 0) << "the NaN cheater never reached its corner";
    EXPECT_EQ(onServer(NaNs)->score, nanScore);
    const Engine::Vector3 held = onServer(NaNs)->transform()->position();
    EXPECT_TRUE(std::isfinite(held.x) && std::isfinite(held.z));
    EXPECT_GT(onServer(NaNs)->GetComponent<Net::NetworkTransform>()->refusedUpdates, 10u);

    ASSERT_GE(path.size(), 3u);
    const float limit = rules.playerSpeed * 1.5f;
    for (std::size_t i = 1; i < path.size(); ++i) {
        const double seconds = path[i].first - path[i - 1].first;
        EXPECT_LE(glm::distance(path[i].second, path[i - 1].second), limit * seconds * 1.25 + 0.2)
            << "between samples " << i - 1 << " and " << i;
    }
    EXPECT_GT(onServer(Teleports)->GetComponent<Net::NetworkTransform>()->clampedUpdates, 0u);

    // 40 lines sent in 40 frames: the burst of 4 and about 2 a second after it get through.
    Game::ArenaPlayer* chatty = onServer(Chatty);
    ASSERT_NE(chatty, nullptr);
    EXPECT_GT(chatty->chatDropped, 25u);
    EXPECT_LE(chatty->chatDropped, 38u);
    EXPECT_GE(chatty->chatDropped + 4, 40u - 2u * static_cast<std::uint64_t>(rules.seconds + 1));
    EXPECT_TRUE(bots[Honest]->brain.greeted());
    // The long line was cut to 200 bytes at a character's end, passed on, and its sender kept.
    EXPECT_TRUE(bots[Chatty]->manager->isActive());
    std::string cut;
    for (int c = 0; c < 66; ++c) cut += "长";
    std::vector<std::string> heard;
    for (const auto& [id, object] : bots[Honest]->manager->spawns)
        if (auto* player = object->sceneObject()->GetComponent<Game::ArenaPlayer>())
            heard.insert(heard.end(), player->chatHeard.begin(), player->chatHeard.end());
    EXPECT_NE(std::find(heard.begin(), heard.end(), chatty->playerName + ": " + cut), heard.end());

    network->StopServer();
    for (int frame = 0; frame < 20; ++frame) {
        for (auto& bot : bots) bot->manager->EarlyUpdate();
        Engine::FrameLoop::RunFrame();
        for (auto& bot : bots) bot->manager->AfterUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    bots.clear();
    FrameworkBoot::Shutdown();
}
