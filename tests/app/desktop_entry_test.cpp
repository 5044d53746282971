// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the installed desktop entry: its command, read as a desktop environment reads it,
// starts the viewer with the snapshot folder set to the user's pictures folder, else home.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <optional>

namespace {

// The value of `key` in the [Desktop Entry] group, its string escapes (\s \n \t \r \\)
// undone.
std::optional<QString> desktopEntryValue(const QString& path, const QString& key) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
  QTextStream in(&file);
  bool inGroup = false;
  while (!in.atEnd()) {
    const QString line = in.readLine();
    if (line.startsWith(QLatin1Char('['))) {
      inGroup = line == QStringLiteral("[Desktop Entry]");
      continue;
    }
    if (!inGroup || !line.startsWith(key + QLatin1Char('='))) continue;
    const QString raw = line.mid(key.size() + 1);
    QString value;
    for (qsizetype i = 0; i < raw.size(); ++i) {
      if (raw[i] != QLatin1Char('\\') || i + 1 == raw.size()) {
        value += raw[i];
        continue;
      }
      const QChar c = raw[++i];
      if (c == QLatin1Char('s'))
        value += QLatin1Char(' ');
      else if (c == QLatin1Char('n'))
        value += QLatin1Char('\n');
      else if (c == QLatin1Char('t'))
        value += QLatin1Char('\t');
      else if (c == QLatin1Char('r'))
        value += QLatin1Char('\r');
      else if (c == QLatin1Char('\\'))
        value += QLatin1Char('\\');
      else
        return std::nullopt;  // not a string escape
    }
    return value;
  }
  return std::nullopt;
}

// The arguments of an Exec value: split at blanks outside double quotes; inside them a
// backslash must precede ", `, $ and \ and nothing else. No field codes are expected.
std::optional<QStringList> execArguments(const QString& exec) {
  QStringList arguments;
  QString current;
  bool inArgument = false;
  bool quoted = false;
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec[i];
    if (quoted) {
      if (c == QLatin1Char('"')) {
        quoted = false;
      } else if (c == QLatin1Char('\\')) {
        if (i + 1 == exec.size() || !QStringLiteral("\"`$\\").contains(exec[i + 1]))
          return std::nullopt;
        current += exec[++i];
      } else if (c == QLatin1Char('`') || c == QLatin1Char('$')) {
        return std::nullopt;  // reserved: must be escaped inside quotes
      } else {
        current += c;
      }
    } else if (c == QLatin1Char(' ')) {
      if (inArgument) arguments << current;
      current.clear();
      inArgument = false;
    } else if (c == QLatin1Char('"')) {
      quoted = inArgument = true;
    } else if (c == QLatin1Char('%')) {
      return std::nullopt;
    } else {
      current += c;
      inArgument = true;
    }
  }
  if (quoted) return std::nullopt;
  if (inArgument) arguments << current;
  return arguments;
}

struct LaunchCase {
  const char* name;
  // What xdg-user-dir PICTURES prints, below the temporary folder; none: no such program.
  std::optional<QString> pictures;
  bool picturesExist;
  // The snapshot folder expected, below the temporary folder.
  QString expected;
};

class DesktopEntryTest : public ::testing::TestWithParam<LaunchCase> {};

TEST(DesktopEntry, TheCommandIsQuotedAsTheFormatAsks) {
  const std::optional<QString> exec =
      desktopEntryValue(QStringLiteral(TARNELO_DESKTOP_ENTRY), QStringLiteral("Exec"));
  ASSERT_TRUE(exec.has_value());
  const std::optional<QStringList> arguments = execArguments(*exec);
  ASSERT_TRUE(arguments.has_value()) << exec->toStdString();
  ASSERT_EQ(arguments->size(), 3) << exec->toStdString();
  EXPECT_EQ((*arguments)[0], QStringLiteral("sh"));
  EXPECT_EQ((*arguments)[1], QStringLiteral("-c"));
}

// Runs the entry's command with stand-ins for the viewer (it writes down its arguments) and
// for xdg-user-dir, and only them and sh on the PATH.
TEST_P(DesktopEntryTest, TheViewerSavesIntoThePicturesFolderElseHome) {
  const LaunchCase& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString root = dir.path();
  const QString bin = root + QStringLiteral("/bin");
  const QString home = root + QStringLiteral("/home of $USER");
  ASSERT_TRUE(QDir().mkpath(bin));
  ASSERT_TRUE(QDir().mkpath(home));
  const QString sh = QStandardPaths::findExecutable(QStringLiteral("sh"));
  ASSERT_FALSE(sh.isEmpty());
  ASSERT_TRUE(QFile::link(sh, bin + QStringLiteral("/sh")));
  const auto script = [&](const QString& name, const QString& body) {
    QFile file(bin + QLatin1Char('/') + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!" + QFile::encodeName(sh) + "\n" + body.toUtf8());
    file.close();
    ASSERT_TRUE(file.setPermissions(file.permissions() | QFile::ExeOwner));
  };
  script(QStringLiteral("tarnelo"), QStringLiteral("printf '%s\\n' \"$@\" > \"$ARGUMENTS\"\n"));
  if (c.pictures) {
    QFile names(root + QStringLiteral("/pictures-name"));
    ASSERT_TRUE(names.open(QIODevice::WriteOnly));
    names.write((root + *c.pictures).toUtf8() + '\n');
    names.close();
    // Shell built-ins only: nothing else is on the PATH.
    script(QStringLiteral("xdg-user-dir"),
           QStringLiteral("[ \"$1\" = PICTURES ] || exit 1\nIFS= read -r folder < \"%1\"\n"
                          "printf '%s\\n' \"$folder\"\n")
               .arg(names.fileName()));
    if (c.picturesExist) {
      ASSERT_TRUE(QDir().mkpath(root + *c.pictures));
    }
  }

  const std::optional<QString> exec =
      desktopEntryValue(QStringLiteral(TARNELO_DESKTOP_ENTRY), QStringLiteral("Exec"));
  ASSERT_TRUE(exec.has_value());
  std::optional<QStringList> arguments = execArguments(*exec);
  ASSERT_TRUE(arguments.has_value() && !arguments->isEmpty());
  QProcess process;
  QProcessEnvironment env;
  env.insert(QStringLiteral("PATH"), bin);
  env.insert(QStringLiteral("HOME"), home);
  env.insert(QStringLiteral("ARGUMENTS"), root + QStringLiteral("/arguments"));
  process.setProcessEnvironment(env);
  const QString program = bin + QLatin1Char('/') + arguments->takeFirst();
  process.start(program, *arguments);
  ASSERT_TRUE(process.waitForFinished(10000));
  ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

  QFile written(root + QStringLiteral("/arguments"));
  ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << "the viewer was not started";
  EXPECT_EQ(QString::fromUtf8(written.readAll()),
            QStringLiteral("--snapshot-folder\n") + root + c.expected + QLatin1Char('\n'));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, DesktopEntryTest,
    ::testing::Values(
        LaunchCase{"PicturesFolder", QStringLiteral("/home of $USER/My \"Pictures\" `x`"), true,
                   QStringLiteral("/home of $USER/My \"Pictures\" `x`")},
        LaunchCase{"MissingPicturesFolder", QStringLiteral("/home of $USER/Pictures"), false,
                   QStringLiteral("/home of $USER")},
        LaunchCase{"NoXdgUserDir", std::nullopt, false, QStringLiteral("/home of $USER")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
