// tabrix run as a command-line tool: exit codes, what goes to standard
// output and standard error, -q, --param and --connection, on a copy of
// the example (its Orders query takes the period :from .. :to).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/secrets.h"
#include "platform/db/db.h"
#include "tests/cli/run_command.h"

namespace tabrix {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Ids = std::vector<std::string>;

class RunOptions : public testing::TExampleFolder {};

TEST_F(RunOptions, ExitCodesTellDoneFailedAndWrongUsage) {
    struct TCase {
        const char* Args;
        int Status;
        const char* Err;  // in standard error
    } const cases[] = {
        {"run example/sales.tfm -o ok.xlsx", 0, ""},
        {"run example/nowhere.tfm -o x.xlsx", 1, "nowhere.tfm"},
        {"run", 2, "FORM is required"},
        {"run example/sales.tfm --frobnicate", 2, "--frobnicate"},
        {"frobnicate", 2, "subcommand"},
        {"run example/sales.tfm --report NoSuchReport -o x.xlsx", 2, "NoSuchReport"},
        {"resave --level 13 a.xlsx b.xlsx", 2, "--level"},
        {"dump example/missing.xlsx", 1, "missing.xlsx"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Args);
        const testing::TCommandRun run = Tabrix(c.Args);
        EXPECT_EQ(run.Status, c.Status) << run.Out << run.Err;
        EXPECT_THAT(run.Err, HasSubstr(c.Err));
        if (c.Status != 0) {
            EXPECT_EQ(run.Out, "") << "nothing on standard output when nothing was written";
        }
    }
    EXPECT_FALSE(FileExists(Folder + "x.xlsx"));
    ASSERT_TRUE(DeleteFileAt(Example + "sales.xlsx"));
    const testing::TCommandRun noTemplate = Tabrix("run example/sales.tfm -o x.xlsx");
    EXPECT_EQ(noTemplate.Status, 1);
    EXPECT_THAT(noTemplate.Err, HasSubstr("sales.xlsx\" does not exist"));
}

TEST_F(RunOptions, VersionAndHelpGoToStandardOutputAndExitZero) {
    const testing::TCommandRun version = Tabrix("--version");
    EXPECT_EQ(version.Status, 0);
    EXPECT_THAT(version.Out, ::testing::MatchesRegex("tabrix [0-9]+\\.[0-9]+\\.[0-9]+\n"));
    const testing::TCommandRun help = Tabrix("--help");
    EXPECT_EQ(help.Status, 0);
    EXPECT_THAT(help.Out, HasSubstr("Exit codes: 0 done, 1 the report"));
    EXPECT_THAT(help.Out, HasSubstr("2 wrong usage"));
    EXPECT_THAT(Tabrix("run --help").Out, HasSubstr("--param from=2026-01-01"));
}

TEST_F(RunOptions, TheWrittenFileGoesToStandardOutputAndQuietSilencesTheRest) {
    // A form that asks for the progress window: without a terminal its rows
    // are lines on standard error.
    std::string form = ReadFileBytes(Example + "sales.tfm");
    const std::string options = "Options = [tbxoTotalsAsFormula]\n    SubReport";
    ASSERT_NE(form.find(options), std::string::npos);
    form.replace(form.find(options), options.size(),
                 "Options = [tbxoTotalsAsFormula, tbxoShowProgress]\n    SubReport");
    WriteFileBytes(Example + "progress.tfm", form);

    const testing::TCommandRun shown = Tabrix("run example/progress.tfm -o shown.xlsx");
    ASSERT_EQ(shown.Status, 0) << shown.Err;
    EXPECT_EQ(shown.Out, Folder + "shown.xlsx\n");

    for (const char* quiet :
         {"-q run example/progress.tfm -o quiet.xlsx", "run example/progress.tfm -q -o quiet.xlsx"}) {
        SCOPED_TRACE(quiet);
        const testing::TCommandRun run = Tabrix(quiet);
        ASSERT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(run.Out, Folder + "quiet.xlsx\n");
        EXPECT_EQ(run.Err, "");
    }
    EXPECT_EQ(OrderIds(Folder + "quiet.xlsx"), OrderIds(Folder + "shown.xlsx"));

    const testing::TCommandRun store = Tabrix("template store example/sales.tfm --from example/sales.xlsx");
    ASSERT_EQ(store.Status, 0) << store.Err;
    EXPECT_EQ(store.Out, Example + "sales.tfm\n");
    EXPECT_THAT(store.Err, HasSubstr("Stored example/sales.xlsx in example/sales.tfm"));
    const testing::TCommandRun quietStore = Tabrix("template store -q example/sales.tfm --from example/sales.xlsx");
    ASSERT_EQ(quietStore.Status, 0) << quietStore.Err;
    EXPECT_EQ(quietStore.Out, Example + "sales.tfm\n");
    EXPECT_EQ(quietStore.Err, "");
}

TEST_F(RunOptions, ParamsChooseThePeriodTypedAsTheFormsValues) {
    struct TCase {
        const char* Params;
        Ids Orders;
    } const cases[] = {
        {"", {"1001", "1002", "1003", "1004", "1005", "1006", "1007", "1008", "1009"}},
        {"--param from=2026-01-10 --param to=2026-01-20", {"1002", "1004", "1006", "1007"}},
        {"--param Orders.from=2026-01-20", {"1007", "1008", "1009", "1005"}},
        {"--param FROM=2026-01-21 --param to=2026-01-26", {"1008", "1005"}},
        {"--param to=2025-12-31", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Params);
        const testing::TCommandRun run = Tabrix(std::string("run example/sales.tfm -o p.xlsx ") + c.Params);
        ASSERT_EQ(run.Status, 0) << run.Err;
        Ids got = OrderIds(Folder + "p.xlsx");
        Ids want = c.Orders;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}

TEST_F(RunOptions, AParamNoQueryHasAnUnknownQueryAndAMalformedValueAreUsageErrors) {
    struct TCase {
        const char* Param;
        const char* Err;
    } const cases[] = {
        {"nope=1",
         "--param nope=1: no query of the form has a parameter \"nope\" (parameters: Orders.from, Orders.to, "
         "Lines.id)"},
        {"Ordrs.from=2026-01-01", "the form has no query (TSQLQuery) named \"Ordrs\""},
        {"Orders.id=1001", "the query Orders has no parameter \"id\" (its parameters: Orders.from, Orders.to)"},
        {"from=2026-13-01", "the parameter \"from\" of Orders takes a date (YYYY-MM-DD), not \"2026-13-01\""},
        {"from=01.02.2026", "takes a date (YYYY-MM-DD), not \"01.02.2026\""},
        {"to=", "takes a date (YYYY-MM-DD), not \"\""},
        {"from", "--param from: expected NAME=VALUE or Query.NAME=VALUE"},
        {"=2026-01-01", "expected NAME=VALUE"},
        {"from-x=1", "\"from-x\" is no parameter name"},
        {".from=1", "\".from\" is no parameter name"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Param);
        const testing::TCommandRun run =
            Tabrix(std::string("run example/sales.tfm -o bad.xlsx --param '") + c.Param + "'");
        EXPECT_EQ(run.Status, 2) << run.Err;
        EXPECT_THAT(run.Err, HasSubstr(c.Err));
        EXPECT_FALSE(FileExists(Folder + "bad.xlsx"));
    }
}

TEST_F(RunOptions, NumbersTakeThePointWhereTheFormGivesANumber) {
    std::string form = ReadFileBytes(Example + "sales.tfm");
    const std::string lines = "from order_lines where order_id = :id order by id')";
    ASSERT_NE(form.find(lines), std::string::npos);
    form.replace(form.find(lines), lines.size(),
                 "from order_lines where order_id = :id and qty >= :least order by id')\n"
                 "    Params.Strings = ('least=0')");
    WriteFileBytes(Example + "least.tfm", form);
    const testing::TCommandRun run = Tabrix("run example/least.tfm -o least.xlsx --param least=250.5");
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::vector<std::string> cells = SheetDump(Folder + "least.xlsx", "Report");
    const auto has = [&](const std::string& text) {
        return std::find(cells.begin(), cells.end(), text) != cells.end();
    };
    EXPECT_TRUE(has("8:3=Washers M6")) << "qty 500";
    EXPECT_FALSE(std::any_of(cells.begin(), cells.end(), [](const std::string& c) {
        return c.find("=Bolts") != c.npos;
    })) << "qty 120 and 80 are below 250.5";
    const testing::TCommandRun comma = Tabrix("run example/least.tfm -o bad.xlsx --param least=250,5");
    EXPECT_EQ(comma.Status, 2);
    EXPECT_THAT(comma.Err, HasSubstr("takes a number (with \".\" for decimals), not \"250,5\""));
}

TEST_F(RunOptions, ConnectionReplacesTheDatabaseFile) {
    ASSERT_TRUE(CopyFileTo(Example + "sales.db", Folder + "other.db", false));
    {
        TSQLiteConnection db;
        db.SetDatabase(Folder + "other.db");
        db.SetReadOnly(false);  // the test's own set-up writes
        db.ExecSQL("delete from order_lines where order_id in (select id from orders where customer_id = 1)");
        db.ExecSQL("delete from orders where customer_id = 1");
    }
    const testing::TCommandRun run = Tabrix("run example/sales.tfm --connection Db=other.db -o other.xlsx");
    ASSERT_EQ(run.Status, 0) << run.Err;
    Ids got = OrderIds(Folder + "other.xlsx");
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (Ids{"1003", "1004", "1005", "1006", "1007", "1008", "1009"}));
    EXPECT_EQ(ReadFileBytes(Example + "sales.tfm"), ReadFileBytes(testing::ExampleFile("sales.tfm")))
        << "the form is not written";

    struct TCase {
        const char* Connection;
        int Status;
        const char* Err;
    } const cases[] = {
        {"Db=missing.db", 1, "missing.db"},
        {"Dbx=other.db", 2, "--connection Dbx: the form has no connection named \"Dbx\" (its connections: Db)"},
        {"Orders=other.db", 2, "the form has no connection named \"Orders\""},
        {"Db=", 2, "--connection Db: expected NAME=VALUE"},
        {"Db", 2, "--connection Db: expected NAME=VALUE"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Connection);
        const testing::TCommandRun bad =
            Tabrix(std::string("run example/sales.tfm -o bad.xlsx --connection '") + c.Connection + "'");
        EXPECT_EQ(bad.Status, c.Status) << bad.Err;
        EXPECT_THAT(bad.Err, HasSubstr(c.Err));
        EXPECT_FALSE(FileExists(Folder + "bad.xlsx"));
    }
}

TEST(ConnectionSecrets, PasswordsOfEveryFormOfConnectionString) {
    struct TCase {
        const char* Conninfo;
        std::vector<std::string> Secrets;
    } const cases[] = {
        {"host=db dbname=sales", {}},
        {"host=db password=s3cret dbname=sales", {"s3cret"}},
        {"password = 'it\\'s a secret' host=db", {"it's a secret"}},
        {"host=db passwordfile=x", {}},
        {"postgresql://ann:p%40ss@db:5432/sales", {"p%40ss", "p@ss"}},
        {"postgres://ann@db/sales?password=qwerty&sslmode=disable", {"qwerty"}},
        {"postgresql://ann:two@parts@db/sales", {"two@parts"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Conninfo);
        std::vector<std::string> got = cli::ConnectionSecrets(c.Conninfo);
        std::vector<std::string> want = c.Secrets;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
    cli::RememberConnectionSecrets("host=db password=hunter2");
    EXPECT_EQ(cli::HideSecrets("failed: password=hunter2 at hunter2"), "failed: password=*** at ***");
}

}  // namespace
}  // namespace tabrix
