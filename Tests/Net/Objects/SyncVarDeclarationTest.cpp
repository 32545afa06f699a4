// Sync vars as a class declares them: the bytes of a behaviour's full state and of an update
// (pinned, so that the way the declarations number their dirty bits cannot drift), the bit of
// each declaration, a behaviour inheriting its base's sync vars, and a class with 64 of them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <corvane/net/objects/NetworkBehaviour.h>
#include <corvane/net/objects/NetworkObject.h>
#include <corvane/net/objects/SyncVar.h>
#include "Tests/Framework/FrameworkFixture.h"
#include "Tests/Net/Support/ObjectFixture.h"
#include "Tests/Net/Support/TestSupport.h"

using namespace Corvane::Net;

namespace {

/// One sync var of each kind a game typically declares, a hook on the first.
class Ledger : public NetworkBehaviour {
public:
    CORVANE_NETWORK_BEHAVIOUR(Ledger, "DeclarationTests.Ledger")
    CORVANE_SYNC_VAR_HOOK(std::int32_t, gold, OnGold, 7)
    CORVANE_SYNC_VAR(std::string, owner)
    CORVANE_SYNC_VAR(float, rate, 1.5f)
    CORVANE_SYNC_VAR(std::optional<std::string>, note)
    CORVANE_SYNC_VAR(std::vector<std::uint8_t>, seal)
    CORVANE_SYNC_VAR(Engine::Vector3, spot)
    CORVANE_SYNC_VAR_OBJECT(holder)
    CORVANE_SYNC_VAR(bool, closed, false)

public:
    void OnGold(std::int32_t old, std::int32_t now) { golds.push_back({old, now}); }
    std::vector<std::pair<std::int32_t, std::int32_t>> golds;
};

class SyncVarDeclarationTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        NetTest::Boot();
    }
    Ledger* MakeLedger(const char* name) { return ObjectTests::MakeNetworked<Ledger>(name)->GetComponent<Ledger>(); }
};

}  // namespace

TEST_F(SyncVarDeclarationTest, StateAndUpdateBytesStayAsPinned) {
    Ledger* ledger = MakeLedger("Ledger");
    ledger->Networkgold(300);
    ledger->Networkowner("ann");
    ledger->Networknote(std::string("hi"));
    ledger->Networkseal({0xAB, 0xCD});
    ledger->Networkspot(Engine::Vector3(1, 2, 3));
    ledger->Networkclosed(true);

    // Every sync var in declaration order: gold, owner, rate, note, seal, spot, holder, closed.
    NetworkWriter state;
    ledger->SerializeSyncVars(state, true);
    EXPECT_EQ(
        NetTest::Hex(state),
        "2C 01 00 00 04 00 61 6E 6E 00 00 C0 3F 03 00 68 69 03 00 00 00 AB CD 00 00 80 3F 00 00 00 40 00 00 40 40 "
        "00 00 00 00 01");

    // Bits 2, 4 and 7 (rate, seal, closed), then only those values.
    ledger->ClearDirty();
    ledger->Networkrate(2.0f);
    ledger->Networkseal({0x01});
    ledger->Networkclosed(false);
    EXPECT_EQ(ledger->syncVarDirty, 0x94u);
    NetworkWriter update;
    ledger->SerializeSyncVars(update, false);
    EXPECT_EQ(NetTest::Hex(update), "94 00 00 00 00 00 00 00 00 00 00 40 02 00 00 00 01 00");

    // A copy reads both back; the hook hears the one change of gold.
    Ledger* copy = MakeLedger("Copy");
    NetworkReader stateReader(state.ToArraySegment());
    copy->DeserializeSyncVars(stateReader, true);
    NetworkReader updateReader(update.ToArraySegment());
    copy->DeserializeSyncVars(updateReader, false);
    EXPECT_EQ(stateReader.Residue(), 0);
    EXPECT_EQ(updateReader.Residue(), 0);
    EXPECT_EQ(copy->golds, (std::vector<std::pair<std::int32_t, std::int32_t>>{{7, 300}}));
    EXPECT_EQ(copy->owner, "ann");
    EXPECT_EQ(copy->rate, 2.0f);
    EXPECT_EQ(copy->note, std::optional<std::string>("hi"));
    EXPECT_EQ(copy->seal, std::vector<std::uint8_t>{0x01});
    EXPECT_EQ(copy->spot, Engine::Vector3(1, 2, 3));
    EXPECT_FALSE(copy->closed);
}

namespace {

/// Syncs its base's sync vars: it declares none of its own.
class SealedLedger : public Ledger {
public:
    CORVANE_NETWORK_BEHAVIOUR(SealedLedger, "DeclarationTests.SealedLedger")
};

/// A class with no sync vars writes nothing, not even the mask.
class Silent : public NetworkBehaviour {
public:
    CORVANE_NETWORK_BEHAVIOUR(Silent, "DeclarationTests.Silent")
};

#define WIDE_VARS_8(p)                      \
    CORVANE_SYNC_VAR(std::uint8_t, p##0, 0) \
    CORVANE_SYNC_VAR(std::uint8_t, p##1, 0) \
    CORVANE_SYNC_VAR(std::uint8_t, p##2, 0) \
    CORVANE_SYNC_VAR(std::uint8_t, p##3, 0) \
    CORVANE_SYNC_VAR(std::uint8_t, p##4, 0) \
    CORVANE_SYNC_VAR(std::uint8_t, p##5, 0) \
    CORVANE_SYNC_VAR(std::uint8_t, p##6, 0) \
    CORVANE_SYNC_VAR(std::uint8_t, p##7, 0)

/// As many sync vars as the dirty mask has bits: v00 is bit 0, v77 bit 63.
class Wide : public NetworkBehaviour {
public:
    CORVANE_NETWORK_BEHAVIOUR(Wide, "DeclarationTests.Wide")
    WIDE_VARS_8(v0)
    WIDE_VARS_8(v1)
    WIDE_VARS_8(v2)
    WIDE_VARS_8(v3)
    WIDE_VARS_8(v4)
    WIDE_VARS_8(v5)
    WIDE_VARS_8(v6)
    WIDE_VARS_8(v7)
};

}  // namespace

TEST_F(SyncVarDeclarationTest, ADerivedClassWithoutSyncVarsSyncsItsBases) {
    auto* sealed = ObjectTests::MakeNetworked<SealedLedger>("Sealed")->GetComponent<SealedLedger>();
    sealed->Networkowner("bo");
    EXPECT_EQ(sealed->syncVarDirty, 2u);
    NetworkWriter update;
    sealed->SerializeSyncVars(update, false);
    EXPECT_EQ(NetTest::Hex(update), "02 00 00 00 00 00 00 00 03 00 62 6F");

    Ledger* copy = MakeLedger("Copy");
    NetworkReader reader(update.ToArraySegment());
    copy->DeserializeSyncVars(reader, false);
    EXPECT_EQ(copy->owner, "bo");

    auto* silent = ObjectTests::MakeNetworked<Silent>("Silent")->GetComponent<Silent>();
    silent->SetDirty();
    NetworkWriter none;
    silent->SerializeSyncVars(none, false);
    silent->SerializeSyncVars(none, true);
    EXPECT_EQ(none.position, 0);
}

TEST_F(SyncVarDeclarationTest, SixtyFourSyncVarsUseEveryBitOfTheMask) {
    Wide* wide = ObjectTests::MakeNetworked<Wide>("Wide")->GetComponent<Wide>();
    wide->Networkv00(1);
    wide->Networkv11(9);
    wide->Networkv77(0xEE);
    EXPECT_EQ(wide->syncVarDirty, (std::uint64_t{1} << 0) | (std::uint64_t{1} << 9) | (std::uint64_t{1} << 63));
    NetworkWriter update;
    wide->SerializeSyncVars(update, false);
    EXPECT_EQ(NetTest::Hex(update), "01 02 00 00 00 00 00 80 01 09 EE");

    NetworkWriter state;
    wide->SerializeSyncVars(state, true);
    ASSERT_EQ(state.position, 64);
    EXPECT_EQ(state.data()[63], 0xEE);

    Wide* copy = ObjectTests::MakeNetworked<Wide>("Copy")->GetComponent<Wide>();
    NetworkReader reader(update.ToArraySegment());
    copy->DeserializeSyncVars(reader, false);
    EXPECT_EQ(copy->v00, 1);
    EXPECT_EQ(copy->v11, 9);
    EXPECT_EQ(copy->v77, 0xEE);
    EXPECT_EQ(reader.Residue(), 0);
}
