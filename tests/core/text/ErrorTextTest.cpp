// The sentences shown for failed file operations, and the files those errors name.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <string>

#include "ConvertShapeFile.h"
#include "Fixtures.h"
#include "ShapeTypes.h"
#include "io/FileError.h"
#include "text/ErrorText.h"

using namespace korvel;
using namespace korvel::test;
namespace fs = std::filesystem;

namespace {

bool HasAsciiLetter(const std::string& text) {
    for (const char c : text)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            return true;
    return false;
}

} // namespace

TEST(ErrorText, ErrorsAUserMeetsAreSaidInJapaneseNamingTheFile) {
    struct Case {
        int code;
        const char* says;
    };
    const Case cases[] = {
        {ENOENT, "見つかりません"},
        {EACCES, "権限がありません"},
        {EPERM, "許可されていません"},
        {ENOSPC, "空き容量が足りない"},
#ifdef EDQUOT
        {EDQUOT, "クォータ"},
#endif
        {EFBIG, "大きさの上限を超える"},
        {EROFS, "読み取り専用のファイルシステム"},
        {EIO, "入出力エラー"},
        {EISDIR, "フォルダです"},
        {ENOTDIR, "フォルダではないもの"},
        {EMFILE, "開いているファイルが多すぎる"},
        {ENFILE, "開いているファイルが多すぎる"},
        {EXDEV, "別のファイルシステムへ"},
        {ENAMETOOLONG, "名前が長すぎます"},
        {EEXIST, "既に存在します"},
        {ENOTEMPTY, "空でないフォルダ"},
        {EBUSY, "使用中"},
        {ETXTBSY, "使用中"},
        {ELOOP, "シンボリックリンク"},
        {ENOMEM, "メモリが足りない"},
    };
    const std::string name = "/data/河川 v2/Rivers.dbf";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::strerror(c.code));
        std::string text = ErrorText(c.code, name);
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        const std::string quoted = "「" + name + "」";
        const std::size_t at = text.find(quoted);
        ASSERT_NE(at, std::string::npos) << text;
        // Nothing of the system's English text around the name.
        text.erase(at, quoted.size());
        EXPECT_FALSE(HasAsciiLetter(text)) << text;
        EXPECT_TRUE(text.ends_with("。")) << text;
    }
}

TEST(ErrorText, OtherCodesFallBackToTheSystemsUntranslatedText) {
#ifdef _WIN32
    // The C runtime's and the system's own English texts (Wine's differ from
    // Windows'): whatever they say, in brackets, as plain ASCII on one line.
    const std::string before = "「a.dbf」の処理中にエラーが発生しました（";
    const std::string after = "）。";
    for (const std::error_code code : {std::error_code(ENOTSOCK, std::generic_category()),
                                       std::error_code(ERROR_INVALID_HANDLE, std::system_category())}) {
        SCOPED_TRACE(code.value());
        const std::string text = ErrorText(code, "a.dbf");
        ASSERT_TRUE(text.starts_with(before) && text.ends_with(after)) << text;
        const std::string description = text.substr(before.size(), text.size() - before.size() - after.size());
        EXPECT_FALSE(description.empty());
        for (const char c : description)
            EXPECT_TRUE(c >= 0x20 && c < 0x7F) << description;
    }
#else
    EXPECT_EQ(ErrorText(ENOTSOCK, "a.dbf"),
              "「a.dbf」の処理中にエラーが発生しました（Socket operation on non-socket）。");
#endif
}

#ifdef _WIN32
// The Win32 errors a user meets are said as their errno counterparts are.
TEST(ErrorText, WindowsErrorsAreSaidInJapanese) {
    struct Case {
        DWORD code;
        const char* says;
    };
    const Case cases[] = {
        {ERROR_SHARING_VIOLATION, "ほかのプログラムが使用中です"},
        {ERROR_LOCK_VIOLATION, "ほかのプログラムが使用中です"},
        {ERROR_ACCESS_DENIED, "権限がありません"},
        {ERROR_FILENAME_EXCED_RANGE, "名前が長すぎます"},
        {ERROR_FILE_NOT_FOUND, "見つかりません"},
        {ERROR_PATH_NOT_FOUND, "見つかりません"},
        {ERROR_DISK_FULL, "空き容量が足りない"},
        {ERROR_WRITE_PROTECT, "読み取り専用"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string text =
            ErrorText(std::error_code(static_cast<int>(c.code), std::system_category()), "河川.shp");
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_NE(text.find("「河川.shp」"), std::string::npos) << text;
    }
}
#endif

TEST(ErrorText, WithoutANameTheSentenceSaysTheFile) {
    EXPECT_EQ(ErrorText(ENOENT, ""), "ファイルが見つかりません。");
    EXPECT_EQ(ErrorText(ENOSPC, ""), "ディスクの空き容量が足りないため、ファイルを書き込めません。");
}

TEST(ErrorText, TheSameUtf8WhateverTheProcessLocale) {
    const int codes[] = {ENOENT, ENOSPC, ENOTSOCK};
    const std::string name = "河川.dbf";
    RestoreLocale restore;
    ASSERT_TRUE(std::setlocale(LC_ALL, "C"));
    [[maybe_unused]] const std::string english = std::strerror(ENOTSOCK);
    std::vector<std::string> inC;
    for (const int code : codes)
        inC.push_back(ErrorText(code, name));

#ifdef _WIN32
    // The Japanese code page; the C runtime's texts stay English there.
    ASSERT_TRUE(std::setlocale(LC_ALL, "Japanese_Japan.932"));
#else
    // A Shift-JIS locale with Japanese system messages (LOCPATH from the test set-up).
    ASSERT_TRUE(std::setlocale(LC_ALL, "ja_JP.SJIS"));
    // The system's own text follows that locale; the sentences must not.
    ASSERT_NE(std::string(std::strerror(ENOTSOCK)), english);
#endif
    for (std::size_t i = 0; i < std::size(codes); ++i)
        EXPECT_EQ(ErrorText(codes[i], name), inC[i]);
}

TEST(FileErrors, TheConversionsErrorsNameTheFileAsTheUserKnowsIt) {
    TempDir dir;
    WriteShapes(dir / "src", SHPT_ARC, {LineShape(SHPT_ARC, 1)});
    const TargetShapeTypeGuard type(3);
    MemoryRunLog log;

    // The attribute copy cannot open the source's table.
    try {
        ConvertShapeFile(dir / "src", dir / "out", log);
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.code().value(), ENOENT);
        EXPECT_EQ(e.path(), dir / "src.dbf");
    }

    // The finished target cannot be moved into place: a non-empty folder holds its
    // attribute file's name. The reason names that, not the file written before.
    WriteBytes(dir / "src.dbf", "table");
    fs::create_directory(dir / "out.dbf");
    WriteBytes(dir / "out.dbf/keep", "x");
    MemoryRunLog commitLog;
    ConvertShapeFile(dir / "src", dir / "out", commitLog);
    EXPECT_EQ(commitLog.lines,
              (std::vector<std::string>{"処理中..1件", "..cannot write " + (dir / "out"),
                                        "「" + (dir / "out.dbf") + "」はファイルではなくフォルダです。",
                                        "出力ファイルは作成していません"}));
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"out.dbf", "src.dbf", "src.shp", "src.shx"}));
}
