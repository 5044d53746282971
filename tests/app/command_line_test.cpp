// Tests of the viewer's command line: --snapshot-folder in both spellings, made absolute, and
// the mistakes it refuses; other arguments are left alone.
#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QStringList>
#include <string>

#include "app/command_line.h"

namespace {

struct OptionCase {
  const char* name;
  QStringList arguments;  // after the program's name
  QString folder;         // expected; relative ones against the working folder
  bool error;
};

class CommandLineTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(CommandLineTest, SnapshotFolder) {
  const OptionCase& c = GetParam();
  const ViewerOptions options =
      parseViewerOptions(QStringList{QStringLiteral("tarnelo")} + c.arguments);
  EXPECT_EQ(!options.error.isEmpty(), c.error) << options.error.toStdString();
  const QString expected =
      c.folder.isEmpty() ? QString() : QDir::cleanPath(QDir::current().absoluteFilePath(c.folder));
  if (!c.error) {
    EXPECT_EQ(options.snapshotFolder, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(
        OptionCase{"None", {}, {}, false},
        OptionCase{
            "OthersAreLeftAlone", {QStringLiteral("--other"), QStringLiteral("x")}, {}, false},
        OptionCase{"Separate",
                   {QStringLiteral("--snapshot-folder"), QStringLiteral("/srv/shots")},
                   QStringLiteral("/srv/shots"),
                   false},
        OptionCase{"Joined",
                   {QStringLiteral("--snapshot-folder=/srv/a b/")},
                   QStringLiteral("/srv/a b"),
                   false},
        OptionCase{"Relative",
                   {QStringLiteral("--snapshot-folder"), QStringLiteral("shots/./x")},
                   QStringLiteral("shots/x"),
                   false},
        OptionCase{"TheLastCounts",
                   {QStringLiteral("--snapshot-folder=/a"), QStringLiteral("--snapshot-folder"),
                    QStringLiteral("/b")},
                   QStringLiteral("/b"),
                   false},
        OptionCase{"AFolderNamedLikeAnOption",
                   {QStringLiteral("--snapshot-folder"), QStringLiteral("--other")},
                   QStringLiteral("--other"),
                   false},
        OptionCase{"MissingFolder", {QStringLiteral("--snapshot-folder")}, {}, true},
        OptionCase{"EmptyFolder", {QStringLiteral("--snapshot-folder=")}, {}, true},
        OptionCase{
            "EmptySeparateFolder", {QStringLiteral("--snapshot-folder"), QString()}, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, TheFolderNeedNotExist) {
  const ViewerOptions options =
      parseViewerOptions({QStringLiteral("tarnelo"), QStringLiteral("--snapshot-folder"),
                          QStringLiteral("/no/such/folder")});
  EXPECT_TRUE(options.error.isEmpty());
  EXPECT_EQ(options.snapshotFolder, QStringLiteral("/no/such/folder"));
  EXPECT_FALSE(QDir(QStringLiteral("/no/such/folder")).exists()) << "nothing is created";
}

}  // namespace
