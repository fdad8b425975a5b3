// The serial rules on a list file and on a PostgreSQL database, the same table for both; the
// database's schema made, upgraded and refused when newer; hostile text kept as data; and eight
// velnor processes sharing one database. The server is the suite's own (server.sh).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>

#include "SerialLedger.h"
#include "db/Database.h"
#include "StationLog.h"
#include "db/PostgresLedger.h"
#include "support/SimFolder.h"

namespace velnorcli {
namespace {

using Rows = std::vector<Database::Row>;

// The server's folder, or why the tests skip (a failure where VELNOR_REQUIRE_POSTGRESQL=1).
#define VELNOR_SERVER(folder)                                                                              \
    const std::string folder = std::getenv("VELNOR_TEST_POSTGRES") ? std::getenv("VELNOR_TEST_POSTGRES") : ""; \
    if (std::ifstream skipped(folder + "/skipped"); folder.empty() || skipped) {                            \
        std::string why;                                                                                    \
        std::getline(skipped, why);                                                                         \
        if (std::getenv("VELNOR_REQUIRE_POSTGRESQL") == std::string("1")) FAIL() << why << ", but VELNOR_REQUIRE_POSTGRESQL=1"; \
        GTEST_SKIP() << (why.empty() ? "no test server" : why);                                            \
    }

// An empty database of this name owned by the role velnor (made by the cluster's owner); its URI.
std::string FreshDatabase(const std::string& folder, const std::string& name) {
    Database admin("postgresql:///postgres?host=" + folder + "&user=admin");
    for (const std::string& sql : {"DROP DATABASE IF EXISTS " + name + " WITH (FORCE)", "CREATE DATABASE " + name + " OWNER velnor"}) {
        const Result<Rows> done = admin.Run(sql.c_str());  // names of the tests' own, no input
        EXPECT_TRUE(done) << done.failure().message;
    }
    return "postgresql://velnor:pass%27word@/" + name + "?host=" + folder;
}

std::string One(Database& database, const char* sql, const std::vector<Database::Value>& parameters = {}) {
    const Result<Rows> rows = database.Run(sql, parameters);
    if (!rows) return rows.failure().message;
    return rows->empty() ? "(none)" : rows->front().front().value_or("(null)");
}

TEST(SerialLedgers, TheRulesAreTheSameInAListFileAndInADatabase) {
    VELNOR_SERVER(folder);
    // Serials and keypads with quotes, backslashes and semicolons stay data.
    const std::vector<std::string> s = {"1'01", "1\"02", "1;03", "1\\04", "1$05", "1)06"};
    const std::string kp = "kp'1;\\\"";
    // An operation, its words, and what it gives (a failure's message after the list's name).
    const struct {
        const char* op;
        std::vector<std::string> words;
        std::string expected;
    } kSteps[] = {
        {"take", {kp}, s[0]},
        {"taken", {s[0], kp}, ""},
        {"give", {kp, s[0], "kp9", s[0], "kp2", ""}, s[0] + " kept," + s[1] + " fresh," + s[2] + " fresh"},
        {"returned", {s[1], "kp9"}, ""},
        {"taken", {s[2], "kp2"}, ""},
        {"lost", {"kp-lost"}, ""},  // a velnor takes s[1] (returned: first again) and dies
        {"state", {}, "free 3 returned 0 taken 2 taking 0 unknown 1 " + s[1] + "/kp-lost"},
        {"take", {"kp3"}, s[3]},  // the unknown one is never handed out again
        {"return", {s[0]}, "serial " + s[0] + " has no unknown outcome in # (it is taken); nothing was returned"},
        {"resolve", {"kp7", s[1]}, s[1]},
        {"state", {}, "free 2 returned 0 taken 3 taking 1 unknown 0"},
        {"give", {"a", "", "b", "", "c", ""}, "the serial list # has 2 free serial numbers for the 3 keypads that need one: 1 missing"},
        {"give", {"a", "", "b", ""}, s[4] + " fresh," + s[5] + " fresh"},
    };
    const velnortest::TempFolder files;
    std::string list;
    for (const std::string& serial : s) list += serial + "\n";
    const std::string uri = FreshDatabase(folder, "rules");
    ASSERT_TRUE(PostgresLedger(uri, "st").Init(s));
    for (const std::string& target : {files.Write("serials.txt", list), uri}) {
        const std::unique_ptr<SerialLedger> ledger = OpenSerialLedger(target, "st");
        ASSERT_TRUE(ledger->Check());
        for (const auto& step : kSteps) {
            const auto& w = step.words;
            std::string got;
            const auto failed = [&](const Failure& failure) {
                got = failure.message;
                for (const std::string& name : {ledger->RecordPath(), ledger->ListPath()}) {
                    for (std::size_t at; (at = got.find(name)) != std::string::npos;) got.replace(at, name.size(), "#");
                }
            };
            if (step.op == std::string("take")) {
                const Result<std::string> taken = ledger->Take(w[0]);
                taken ? void(got = *taken) : failed(taken.failure());
            } else if (step.op == std::string("taken") || step.op == std::string("returned")) {
                const Done done = ledger->Settle(w[0], step.op == std::string("taken") ? SerialState::Taken : SerialState::Returned, w[1]);
                if (!done) failed(done.failure());
            } else if (step.op == std::string("give")) {
                std::vector<SerialClaim> claims;
                for (std::size_t i = 0; i < w.size(); i += 2) claims.push_back({{w[i]}, w[i + 1]});
                const Result<std::vector<GivenSerial>> given = ledger->Give(claims, true);
                if (!given) failed(given.failure());
                for (const GivenSerial& one : given ? *given : std::vector<GivenSerial>{}) got += (got.empty() ? "" : ",") + one.serial + (one.fresh ? " fresh" : " kept");
            } else if (step.op == std::string("lost")) {
                const pid_t child = fork();
                if (child == 0) _exit(OpenSerialLedger(target, "st")->Take(w[0]) ? 0 : 1);
                int status = 0;
                waitpid(child, &status, 0);
                EXPECT_EQ(status, 0);
            } else if (step.op == std::string("state")) {
                const Result<SerialsState> state = ledger->State();
                if (!state) failed(state.failure());
                const SerialCounts c = state ? state->counts : SerialCounts{};
                got = "free " + std::to_string(c.free) + " returned " + std::to_string(c.returned) + " taken " + std::to_string(c.taken) +
                      " taking " + std::to_string(c.taking) + " unknown " + std::to_string(c.unknown);
                for (const PendingSerial& p : state ? state->unknown : std::vector<PendingSerial>{}) got += " " + p.serial + "/" + p.keypad;
            } else {
                const Result<SerialsState> state = step.op == std::string("return") ? ledger->Return({w[0]}) : ledger->Resolve({{w[0], w[1]}});
                if (!state) failed(state.failure());
                for (const PendingSerial& p : state ? state->settled : std::vector<PendingSerial>{}) got += p.serial;
            }
            EXPECT_EQ(got, step.expected) << target << ": " << step.op << " " << (w.empty() ? "" : w[0]);
        }
    }
}

TEST(SerialLedgers, TheSchemaIsMadeUpgradedInOneStepAndRefusedWhenNewer) {
    VELNOR_SERVER(folder);
    std::ifstream first(std::string(VELNOR_SQL_DIR) + "/1-serials.sql");
    const std::string version1((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
    // What is in the database before, and what a station's check says.
    const struct {
        const char* what;
        std::vector<std::string> before;
        const char* check;
        const char* version;  // after
    } kCases[] = {
        {"empty", {}, "the database # holds no velnor schema", "(none)"},
        {"version 1", {version1, "INSERT INTO velnor.schema_version VALUES (1)"}, "", "2"},
        {"version 3", {version1, "INSERT INTO velnor.schema_version VALUES (3)"},
         "the database # holds velnor's schema version 3, newer than this velnor knows (2); nothing was changed", "3"},
        {"version 1, a table in the way of version 2",
         {version1, "INSERT INTO velnor.schema_version VALUES (1)", "CREATE TABLE velnor.audit (x integer)"},
         "the database #: ERROR:  relation \"audit\" already exists (upgrading velnor's schema to version 2; nothing was changed)", "1"},
    };
    for (const auto& c : kCases) {
        const std::string uri = FreshDatabase(folder, "schema");
        Database database(uri);
        for (const std::string& sql : c.before) ASSERT_TRUE(database.Script(sql.c_str())) << c.what;
        const Done checked = PostgresLedger(uri, "st").Check();
        std::string said = checked ? "" : checked.failure().message;
        if (const std::size_t at = said.find(ShownUri(uri)); at != std::string::npos) said.replace(at, ShownUri(uri).size(), "#");
        EXPECT_EQ(said, c.check) << c.what;
        const bool made = One(database, "SELECT to_regclass('velnor.schema_version')::text") != "(null)";
        EXPECT_EQ(made ? One(database, "SELECT max(version)::text FROM velnor.schema_version") : "(none)", c.version) << c.what;
    }
}

TEST(SerialLedgers, EightVelnorProcessesSharingADatabaseNeverGiveASerialTwice) {
    VELNOR_SERVER(folder);
    const std::string uri = FreshDatabase(folder, "line");
    std::vector<std::string> list;
    for (int i = 0; i < 40; ++i) list.push_back("S-" + std::to_string(1000 + i));
    ASSERT_TRUE(PostgresLedger(uri, "init").Init(list));
    constexpr int kStations = 8;
    constexpr int kKeypads = 4;
    std::string config;
    for (int k = 0; k < kKeypads; ++k) config += "device location=1-" + std::to_string(k + 2) + "\nset firmware V6.12\n";
    std::vector<std::unique_ptr<velnortest::SimFolder>> sims;
    std::vector<std::unique_ptr<velnortest::Running>> runs;
    for (int i = 0; i < kStations; ++i) {
        sims.push_back(std::make_unique<velnortest::SimFolder>(config));
        const std::string log = sims.back()->Path("log.jsonl");
        runs.emplace_back(new velnortest::Running(sims.back()->Start({"restore", "--all", "--json", std::string(VELNOR_EXAMPLES_DIR) + "/backup-6-keys.txt", "--serials", uri,
                                "--log", log, "--log", uri, "--station", "st'" + std::to_string(i)})));
    }
    std::set<std::string> given;
    Database database(uri);
    for (int i = 0; i < kStations; ++i) {
        const velnortest::Result run = runs[i]->Wait();
        ASSERT_EQ(run.status, 0) << run.err << run.out;
        for (int k = 0; k < kKeypads; ++k) {
            const std::string flash = sims[i]->State()["1-" + std::to_string(k + 2) + ".flash.serial"];
            ASSERT_GT(flash.size(), 2u) << sims[i]->Read("state.txt");
            given.insert(flash);
            // The database's record of the keypad's serial is the keypad's flash.
            EXPECT_EQ("\"" + One(database, "SELECT serial FROM velnor.serials WHERE station = $1 AND state = 'taken' AND serial = $2",
                                 {"st'" + std::to_string(i), flash.substr(1, flash.size() - 2)}) + "\"",
                      flash);
        }
    }
    EXPECT_EQ(given.size(), std::size_t{kStations * kKeypads});
    EXPECT_EQ(One(database, "SELECT count(DISTINCT serial_after)::text FROM velnor.audit WHERE result = 'updated'"), "32");
    // Hostile text in the audit record reads back exactly.
    const std::string hostile = "{\"time\":\"2026-12-07T10:00:00Z\",\"message\":\"a'b\\\\c;\\u0001\\u001b\\\"d\"}";
    StationLog log({uri}, "st;'\\\x01");
    ASSERT_TRUE(log.Open());
    ASSERT_TRUE(log.Append(hostile));
    EXPECT_EQ(One(database, "SELECT message || station FROM velnor.audit WHERE line::text = $1", {hostile}), "a'b\\c;\x01\x1b\"dst;'\\\x01");
}

TEST(SerialLedgers, ADatabaseThatCannotBeUsedBeforeASerialIsTakenLeavesTheKeypadUnwritten) {
    VELNOR_SERVER(folder);
    const std::string empty = FreshDatabase(folder, "empty");
    const std::string absent = "postgresql://velnor:s3cret@/absent?host=" + folder;
    // The options, and what velnor says (status 7 each time; the keypad is not written).
    const std::pair<std::vector<std::string>, std::string> kCases[] = {
        {{"--serials", absent}, "velnor: error: the database postgresql://velnor@/absent?host=" + folder + ": cannot connect: "},
        {{"--log", absent}, "velnor: error: cannot append to the log: the database postgresql://velnor@/absent?host="},
        {{"--serials", empty}, " holds no velnor schema\nvelnor: hint: velnor serials init postgresql://velnor@/empty?host="},
    };
    for (const auto& [options, said] : kCases) {
        const velnortest::SimFolder sim("device location=1-2\nset firmware V6.12\nset serial 77\n");
        std::vector<std::string> words = {"restore", std::string(VELNOR_EXAMPLES_DIR) + "/backup-6-keys.txt"};
        words.insert(words.end(), options.begin(), options.end());
        const velnortest::Result run = sim.Run(words);
        EXPECT_EQ(run.status, 7) << run.err;
        EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("s3cret"), std::string::npos) << run.err;
        EXPECT_EQ(sim.CommandsSent(), std::vector<std::string>{}) << options[1];
    }
}

TEST(SerialLedgers, ThePasswordIsNeverShown) {
    const std::pair<const char*, const char*> kCases[] = {
        {"postgresql://u:se%40cr@db.example:5433/line?sslmode=require", "postgresql://u@db.example:5433/line?sslmode=require"},
        {"postgres://db/line?password=x&user=u", "postgres://db/line?user=u"},
        {"postgresql:///line?host=/run/pg&password=x", "postgresql:///line?host=/run/pg"},
        {"postgresql://u@db/line", "postgresql://u@db/line"},
    };
    for (const auto& [uri, shown] : kCases) EXPECT_EQ(ShownUri(uri), shown) << uri;
}

}  // namespace
}  // namespace velnorcli
