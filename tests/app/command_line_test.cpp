// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the viewer's command line: --snapshot-folder in both spellings, made absolute, and
// the mistakes it refuses; --help and --version; other arguments are left alone. The --help
// text and the man page name the same options and environment variables.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <string>

#include "app/command_line.h"

namespace {

// A table of argument lists is run through the viewer's parser, and each row states the folder,
// error, help and version results it expects. Two plain tests stand beside the table. One passes a
// folder that does not exist. The other pulls option and variable names out of the help text and
// the man page with one shared pattern and demands that both sets agree, so an option added to one
// text must be added to the other.
struct OptionCase {
  const char* name;
  QStringList arguments;  // after the program's name
  QString folder;         // expected; relative ones against the working folder
  bool error;
  bool help = false;
  bool version = false;
};

class CommandLineTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(CommandLineTest, SnapshotFolder) {
  const OptionCase& c = GetParam();
  const ViewerOptions options =
      parseViewerOptions(QStringList{QStringLiteral("tarnelo")} + c.arguments);
  // Only the presence of a message is compared; its wording is printed when the check fails.
  EXPECT_EQ(!options.error.isEmpty(), c.error) << options.error.toStdString();
  // The row's folder is resolved when the test runs, so the result does not depend on where it is
  // started: "shots/x" becomes <working folder>/shots/x. An empty folder has to stay empty,
  // because absoluteFilePath would turn it into the working folder.
  const QString expected =
      c.folder.isEmpty() ? QString() : QDir::cleanPath(QDir::current().absoluteFilePath(c.folder));
  if (!c.error) {
    EXPECT_EQ(options.snapshotFolder, expected);
    EXPECT_EQ(options.help, c.help);
    EXPECT_EQ(options.version, c.version);
  }
}

// The argument after --snapshot-folder is its value even when it looks like an option, so
// "--snapshot-folder --help" expects a folder and leaves help false. An empty value is an error in
// both spellings. The row names become part of the test names, so they must be unique and hold
// only letters, digits or underscores.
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
        OptionCase{"Help", {QStringLiteral("--help")}, {}, false, true},
        OptionCase{"ShortHelp", {QStringLiteral("-h")}, {}, false, true},
        OptionCase{"Version", {QStringLiteral("--version")}, {}, false, false, true},
        OptionCase{"VersionBesideAFolder",
                   {QStringLiteral("--snapshot-folder=/a"), QStringLiteral("--version")},
                   QStringLiteral("/a"),
                   false,
                   false,
                   true},
        OptionCase{"AFolderNamedHelp",
                   {QStringLiteral("--snapshot-folder"), QStringLiteral("--help")},
                   QStringLiteral("--help"),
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

// The options (-x, --xyz) and environment variables (TARNELO_..., QT_...) a text names.
QSet<QString> namedOptionsAndVariables(const QString& text) {
  // The lookbehind keeps hyphens inside words, and the second dash of "--help", from starting a
  // match. Long names must end in a letter, so "--snapshot-folder=" yields "--snapshot-folder";
  // "-h" is too short for the first alternative and falls to the second.
  static const QRegularExpression names(
      QStringLiteral("(?<![\\w-])--?[a-z][a-z-]*[a-z]|(?<![\\w-])-[a-z]\\b|"
                     "\\b(?:TARNELO|QT)_[A-Z_]*[A-Z]"));
  QSet<QString> found;
  for (const QRegularExpressionMatch& match : names.globalMatch(text))
    found << match.captured();
  return found;
}

TEST(CommandLine, HelpAndManPageNameTheSameOptionsAndVariables) {
  QFile manFile(QStringLiteral(TARNELO_MAN_PAGE));
  ASSERT_TRUE(manFile.open(QIODevice::ReadOnly));
  // The man page as text: the template's @VARIABLES@, roff's escaped minus signs and font
  // changes taken out.
  QString man = QString::fromUtf8(manFile.readAll());
  // This goes first since a mark such as @TARNELO_X@ would otherwise be taken for a variable.
  man.remove(QRegularExpression(QStringLiteral("@[A-Z_]+@")));
  man.replace(QStringLiteral("\\-"), QStringLiteral("-"));
  // Without this, "\fB--help" would be missed: the B is a word character, and the lookbehind
  // rejects a dash that follows one.
  man.remove(QRegularExpression(QStringLiteral("\\\\f[BIR]")));
  const QSet<QString> inHelp = namedOptionsAndVariables(viewerHelp());
  const QSet<QString> inMan = namedOptionsAndVariables(man);
  // Two empty sets would agree with each other, so a few known names prove that the pattern finds
  // something. Checking the help is enough, as the next loop carries them over to the man page.
  for (const char* expected : {"--snapshot-folder", "-h", "--help", "--version",
                               "TARNELO_VIRTUAL_CAMERA", "TARNELO_YUV_PATH"}) {
    EXPECT_TRUE(inHelp.contains(QString::fromLatin1(expected))) << expected;
  }
  for (const QString& name : inHelp)
    EXPECT_TRUE(inMan.contains(name)) << name.toStdString() << " is not in the man page";
  for (const QString& name : inMan)
    EXPECT_TRUE(inHelp.contains(name)) << name.toStdString() << " is not in --help";
  EXPECT_TRUE(viewerHelp().startsWith(viewerUsage()));
}

}  // namespace
