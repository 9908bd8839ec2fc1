// HRESULT values and their helpers, the message table, GUID text and byte forms, ComError.
#include "platform/com/ComError.h"
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

#include <gtest/gtest.h>

#include <set>

TEST(ComValuesTest, StandardCodesKeepTheirValues)
{
    // Codes are compared as unsigned bits because an HRESULT is signed: every failure code has the
    // top bit set and is negative as a number.
    struct Case {
        HRESULT hr;
        std::uint32_t bits;
    } cases[] = {
        {S_OK, 0}, {S_FALSE, 1}, {E_FAIL, 0x80004005}, {E_INVALIDARG, 0x80070057}, {E_UNEXPECTED, 0x8000FFFF},
        {E_OUTOFMEMORY, 0x8007000E}, {E_POINTER, 0x80004003}, {E_NOINTERFACE, 0x80004002}, {E_HANDLE, 0x80070006},
        {E_NOTIMPL, 0x80004001}, {E_ACCESSDENIED, 0x80070005}, {E_ABORT, 0x80004004},
        {DISP_E_TYPEMISMATCH, 0x80020005}, {DISP_E_OVERFLOW, 0x8002000A}, {DISP_E_BADVARTYPE, 0x80020008},
        {E_CANNOT_CREATE_FILE, 0x80080200}, {E_CANNOT_OPEN_FILE, 0x80080201}, {E_SAVE_AS_FAILED, 0x80080202},
        {E_FILE_INVALID, 0x80080203}, {E_CANNOT_CREATE_BITMAP, 0x80080205}, {E_CANNOT_FIND_IMAGE_FILE, 0x80080210},
        {E_CANNOT_OPEN_IMAGE_FILE, 0x80080211}, {STG_E_INVALIDFUNCTION, 0x80030001}, {STG_E_FILENOTFOUND, 0x80030002},
        {STG_E_PATHNOTFOUND, 0x80030003}, {STG_E_ACCESSDENIED, 0x80030005}, {STG_E_INVALIDPOINTER, 0x80030009},
        {STG_E_LOCKVIOLATION, 0x80030021}, {STG_E_FILEALREADYEXISTS, 0x80030050}, {STG_E_MEDIUMFULL, 0x80030070},
        {STG_E_INVALIDHEADER, 0x800300FB}, {STG_E_INVALIDNAME, 0x800300FC}, {STG_E_UNKNOWN, 0x800300FD},
        {STG_E_REVERTED, 0x80030102}, {STG_E_DOCFILECORRUPT, 0x80030109},
    };
    for (const Case &c : cases)
        EXPECT_EQ(std::uint32_t(c.hr), c.bits) << std::hex << c.bits;
}

TEST(ComValuesTest, Helpers)
{
    // S_FALSE is 1, yet it is a success: only the sign decides, not whether the value is zero.
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    EXPECT_FALSE(FAILED(S_OK));
    EXPECT_TRUE(FAILED(E_FAIL));
    EXPECT_EQ(HRESULT_FACILITY(STG_E_REVERTED), FACILITY_STORAGE);
    EXPECT_EQ(HRESULT_FACILITY(HRESULT(0x80040200u)), FACILITY_ITF);
    // 0x80080203 splits into the failure bit, facility 8 and code 0x203. The program's file and
    // image codes share that facility, which keeps them apart from the storage codes.
    EXPECT_EQ(HRESULT_FACILITY(E_FILE_INVALID), 8);
    EXPECT_EQ(HRESULT_CODE(E_FILE_INVALID), 0x203);
    // A system error number goes into the low 16 bits under facility 7, so 2 becomes 0x80070002.
    // Zero is the exception: it must stay S_OK, as 0x80070000 would count as a failure.
    EXPECT_EQ(HRESULT_FROM_WIN32(2), HRESULT(0x80070002u));
    EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
    // The reverse of taking a code apart: 1 shifted to bit 31, facility 4 to bit 16, and 0x200 in
    // the low bits.
    EXPECT_EQ(MAKE_HRESULT(1, FACILITY_ITF, 0x200), HRESULT(0x80040200u));
    EXPECT_EQ(HResultHex(E_FAIL), QStringLiteral("0x80004005"));
}

TEST(ComValuesTest, MessageTable)
{
    // Codes the program reports by text all have one, ending in CR LF like a system text.
    for (HRESULT hr : {E_FAIL, E_INVALIDARG, E_UNEXPECTED, E_OUTOFMEMORY, E_POINTER, E_NOINTERFACE, E_HANDLE,
                       STG_E_INVALIDFUNCTION, STG_E_FILENOTFOUND, STG_E_PATHNOTFOUND, STG_E_ACCESSDENIED,
                       STG_E_INVALIDPOINTER, STG_E_LOCKVIOLATION, STG_E_FILEALREADYEXISTS, STG_E_MEDIUMFULL,
                       STG_E_INVALIDHEADER, STG_E_INVALIDNAME, STG_E_UNKNOWN, STG_E_REVERTED, STG_E_DOCFILECORRUPT,
                       DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW,
                       // The file errors a print target records (access, memory, a bad name).
                       HRESULT_FROM_WIN32(5), HRESULT_FROM_WIN32(14), HRESULT_FROM_WIN32(123)}) {
        const QString text = SystemMessageText(hr);
        // More than two characters means there is text before the line end. With the single line
        // feed counted below, each message is one line, and ComError can cut exactly two
        // characters from it.
        EXPECT_TRUE(text.size() > 2 && text.endsWith(QLatin1String("\r\n"))) << HResultHex(hr).toStdString();
        EXPECT_EQ(text.count(QLatin1Char('\n')), 1);
    }
    // The program's own codes have none, so their names are shown instead.
    for (std::uint32_t code = 0x80080200; code <= 0x800802FF; ++code)
        EXPECT_TRUE(SystemMessageText(HRESULT(code)).isEmpty()) << std::hex << code;
    // A code missing from the table gives an empty text, not a general one. ComError depends on
    // this to put its own "Unknown error" in place.
    EXPECT_TRUE(SystemMessageText(HRESULT(0x80001234u)).isEmpty());
}

TEST(ComValuesTest, GuidTextAndBytes)
{
    // Every byte differs, so a field written in the wrong order cannot go unnoticed.
    const GUID g{0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    EXPECT_EQ(GuidToString(g), QStringLiteral("{12345678-9ABC-DEF0-0123-456789ABCDEF}"));
    EXPECT_EQ(GuidToString(GUID_NULL), QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
    // Reading accepts lower case and, in the next check, text without braces, while writing always
    // gives upper case with braces.
    EXPECT_EQ(GuidFromString(u"{12345678-9abc-def0-0123-456789abcdef}"), g);
    EXPECT_EQ(GuidFromString(u"12345678-9ABC-DEF0-0123-456789ABCDEF"), g);
    // An all-zero GUID is a valid result and has to stay distinct from a failed reading.
    EXPECT_EQ(GuidFromString(u"{00000000-0000-0000-0000-000000000000}"), GUID_NULL);
    // Refused are an empty text, an opening brace without its partner, a letter that is no hex
    // digit, a wrong separator and a program name.
    for (const char16_t *bad : {u"", u"{12345678-9ABC-DEF0-0123-456789ABCDEF", u"{12345678-9ABC-DEF0-0123-456789ABCDEG}",
                                u"{12345678+9ABC-DEF0-0123-456789ABCDEF}", u"Harrowind.Thing.1"})
        EXPECT_FALSE(GuidFromString(bad)) << QString::fromUtf16(bad).toStdString();

    // The first three fields are stored lowest byte first and the last eight bytes in their
    // written order: 0x12345678 becomes 78 56 34 12, and 0x9ABC becomes bc 9a.
    EXPECT_EQ(GuidToBytes(g).toHex(), QByteArray("78563412bc9af0de0123456789abcdef"));
    EXPECT_EQ(GuidFromBytes(GuidToBytes(g)), g);
    // The byte form has exactly 16 bytes; 15 give no GUID instead of one padded with zero.
    EXPECT_FALSE(GuidFromBytes(QByteArray(15, '\0')));

    std::set<GUID> seen;
    for (int i = 0; i < 100; ++i) {
        const GUID n = NewGuid();
        // The top four bits of Data3 hold the version, and 4 marks a random GUID. Inserting into
        // the set fails on a repeat, so the next check also proves that all 100 differ.
        EXPECT_EQ(n.Data3 >> 12, 4) << "random version";
        EXPECT_TRUE(seen.insert(n).second);
    }
}

TEST(ComValuesTest, ComErrorCarriesCodeAndErrorInfo)
{
    try {
        ThrowComError(E_NOINTERFACE);
        // Reached only if the call above returned, which it must not do even for a code without
        // further details.
        FAIL();
    } catch (const ComError &e) {
        EXPECT_EQ(e.Error(), E_NOINTERFACE);
        EXPECT_FALSE(e.HasErrorInfo());
        EXPECT_EQ(e.Guid(), GUID_NULL);
        // The message comes from the table with its CR LF removed, so it can stand inside a line,
        // as the text from what() does.
        EXPECT_EQ(e.ErrorMessage(), SystemMessageText(E_NOINTERFACE).chopped(2));
        EXPECT_STREQ(e.what(), "COM error 0x80004002: No such interface supported.");
    }
    const GUID iid{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    try {
        ThrowComError(HRESULT(0x80040210u), QStringLiteral("Harrowind.Lut.1"), QStringLiteral("Curve too short"), iid);
        // Caught by the base class on purpose: general handlers must see a ComError too, and
        // catching by reference keeps its details for the cast.
        FAIL();
    } catch (const std::exception &base) {
        const auto *e = dynamic_cast<const ComError *>(&base);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->HasErrorInfo());
        EXPECT_EQ(e->Source(), QStringLiteral("Harrowind.Lut.1"));
        EXPECT_EQ(e->Description(), QStringLiteral("Curve too short"));
        EXPECT_EQ(e->Guid(), iid);
        // The code has no system text, so its hex value is shown. The description passed along
        // does not replace it; callers that want it have to ask for Description.
        EXPECT_EQ(e->ErrorMessage(), QStringLiteral("Unknown error 0x80040210"));
    }
    // Only failure codes throw. S_FALSE passes through silently, so a caller that cares about it
    // has to look at the code itself.
    EXPECT_NO_THROW(CheckHResult(S_FALSE));
    EXPECT_THROW(CheckHResult(E_FAIL), ComError);
}
