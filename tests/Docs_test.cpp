// The README and the man pages say the same of each tool's exit statuses
// and of d88cut's messages.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Markdown cell text without its code marks.
std::string PlainMarkdown(std::string s) {
  std::string out;
  for (char ch : s) {
    if (ch != '`') out += ch;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  while (!out.empty() && out.front() == ' ') out.erase(out.begin());
  return out;
}

// Roff text without its font changes and escapes.
std::string PlainRoff(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i];
      continue;
    }
    char next = s[i + 1];
    if (next == 'f' && i + 2 < s.size()) {
      i += 2;  // \fB, \fR, \fI
    } else if (next == '-' || next == 'e') {
      out += next == '-' ? '-' : '\\';
      ++i;
    } else if (next == '&') {
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The rows of the "| Status | Meaning |" table that follows heading.
std::map<std::string, std::string> ReadmeStatuses(const std::string& readme,
                                                  const std::string& heading) {
  std::map<std::string, std::string> rows;
  std::vector<std::string> lines = Lines(readme);
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != heading) ++i;
  while (i < lines.size() && lines[i].rfind("| Status |", 0) != 0) ++i;
  for (i += 2; i < lines.size() && lines[i].rfind("| ", 0) == 0; ++i) {
    std::string row = lines[i].substr(2);
    std::size_t bar = row.find(" | ");
    std::string status = row.substr(0, bar);
    std::string meaning = row.substr(bar + 3);
    meaning = meaning.substr(0, meaning.rfind(" |"));
    rows[status] = PlainMarkdown(meaning);
  }
  return rows;
}

// The .TP entries of the page's EXIT STATUS section: .B N, then the text.
std::map<std::string, std::string> PageStatuses(const std::string& page) {
  std::map<std::string, std::string> rows;
  std::vector<std::string> lines = Lines(page);
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != ".SH EXIT STATUS") ++i;
  for (++i; i < lines.size() && lines[i].rfind(".SH", 0) != 0; ++i) {
    if (lines[i] != ".TP" || i + 2 >= lines.size()) continue;
    std::string status = lines[i + 1].substr(3);  // ".B N"
    std::string text;
    for (i += 2; i < lines.size() && lines[i][0] != '.'; ++i) {
      text += (text.empty() ? "" : " ") + lines[i];
    }
    --i;
    rows[status] = PlainRoff(text);
  }
  return rows;
}

const std::string kSource = D88CUT_SOURCE_DIR;

TEST(Docs, ExitStatusesAgree) {
  std::string readme = Read(kSource + "/README.md");
  const std::pair<const char*, const char*> tools[] = {
      {"d88cut", "### Exit status"},
      {"d88info", "### d88info's exit status"},
      {"d88conv", "### d88conv's messages and exit status"},
      {"d88fs", "### d88fs's exit status"}};
  // Every tool of the list, and no other.
  std::string listed;
  for (const auto& [tool, heading] : tools) {
    listed += (listed.empty() ? "" : " ") + std::string(tool);
  }
  EXPECT_EQ(listed, D88CUT_TOOLS);
  for (const auto& [tool, heading] : tools) {
    std::map<std::string, std::string> inReadme =
        ReadmeStatuses(readme, heading);
    std::map<std::string, std::string> inPage =
        PageStatuses(Read(kSource + "/man/" + tool + ".1.in"));
    EXPECT_FALSE(inReadme.empty()) << tool;
    EXPECT_EQ(inReadme, inPage) << tool;
  }
}

TEST(Docs, D88cutMessagesAgree) {
  std::string readme = Read(kSource + "/README.md");
  std::string page = PlainRoff(Read(kSource + "/man/d88cut.1.in"));
  std::vector<std::string> lines = Lines(readme);
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != "### Messages") ++i;
  while (i < lines.size() && lines[i].rfind("| When |", 0) != 0) ++i;
  int messages = 0;
  for (i += 2; i < lines.size() && lines[i].rfind("| ", 0) == 0; ++i) {
    std::size_t open = lines[i].find('`');
    std::string text =
        lines[i].substr(open + 1, lines[i].find('`', open + 1) - open - 1);
    // The Japanese one is written in the page as Unicode escapes.
    if (text.rfind("ファイル", 0) == 0) {
      text = "\\[u30D5]\\[u30A1]\\[u30A4]\\[u30EB]";
    }
    EXPECT_NE(page.find(text), std::string::npos) << text;
    ++messages;
  }
  EXPECT_EQ(messages, 4);
}

}  // namespace
