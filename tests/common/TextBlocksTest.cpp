// Texts a read makes side by side in blocks: Qt's texts in every way, and a block goes only once
// nothing holds its texts.
#include "common/TextBlocks.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <string>
#include <thread>
#include <vector>

namespace {

// A block is freed by FreeUnheldTexts only; the count before a test's blocks.
std::size_t BlocksNow()
{
    bulk::FreeUnheldTexts();
    return bulk::TextBlockCount();
}

} // namespace

TEST(TextBlocks, TextsAreQtTextsAndChangesGoToCopies)
{
    const std::size_t before = BlocksNow();
    QString latin, units, copy;
    const char16_t wide[] = u"Zoë 名前 \U0001F600";
    const qsizetype wideLength = qsizetype(std::char_traits<char16_t>::length(wide));
    {
        const bulk::TextBlockScope scope;
        latin = bulk::MakeText("Ren\xE9" "e \"q\"", 9);
        units = bulk::MakeText(wide, wideLength);
        EXPECT_EQ(bulk::TextBlockCount(), before + 1);
    }
    EXPECT_EQ(latin, QString::fromLatin1("Ren\xE9" "e \"q\"", 9));
    EXPECT_EQ(units, QString::fromUtf16(wide, wideLength));
    // Terminated, as every text of Qt's is: utf16() hands out the units as they lie.
    EXPECT_EQ(latin.utf16()[latin.size()], 0);
    EXPECT_EQ(units.utf16()[units.size()], 0);

    // A change of any kind copies the text first: the block's text stays as it was.
    copy = latin;
    copy.append(QLatin1String(" x"));
    copy[0] = QLatin1Char('r');
    QString resized = units;
    resized.resize(2);
    QString squeezed = units;
    squeezed.squeeze();
    QString written = latin;
    written.data()[1] = QLatin1Char('E');
    EXPECT_EQ(latin, QString::fromLatin1("Ren\xE9" "e \"q\"", 9));
    EXPECT_EQ(units, QString::fromUtf16(wide, wideLength));
    EXPECT_EQ(copy, QString::fromLatin1("ren\xE9" "e \"q\" x", 11));
    EXPECT_EQ(written.left(2), QStringLiteral("RE"));
    EXPECT_EQ(resized, QString::fromUtf16(wide, 2));
    EXPECT_EQ(squeezed, units);

    // Held texts keep their block; once none is held it goes.
    bulk::FreeUnheldTexts();
    EXPECT_EQ(bulk::TextBlockCount(), before + 1);
    latin = QString();
    bulk::FreeUnheldTexts();
    EXPECT_EQ(bulk::TextBlockCount(), before + 1) << "the other text is still held";
    units.clear();
    squeezed.clear();
    bulk::FreeUnheldTexts();
    EXPECT_EQ(bulk::TextBlockCount(), before);
    // Copies made from them were texts of their own.
    EXPECT_EQ(copy.size(), 11);
}

TEST(TextBlocks, WithoutAScopeTextsComeFromQtAndEmptyOrLongOnesAlways)
{
    const std::size_t before = BlocksNow();
    const QString plain = bulk::MakeText("abc", 3);
    EXPECT_EQ(plain, QStringLiteral("abc"));
    EXPECT_EQ(bulk::TextBlockCount(), before);
    const bulk::TextBlockScope scope;
    EXPECT_TRUE(bulk::MakeText("", 0).isEmpty());
    const std::string longText(100000, 'x');
    const QString long1 = bulk::MakeText(longText.data(), qsizetype(longText.size()));
    EXPECT_EQ(long1.size(), 100000);
    EXPECT_EQ(bulk::TextBlockCount(), before) << "no text was made in a block";
}

TEST(TextBlocks, ManyBlocksNestedScopesAndTextsLetGoOnOtherThreads)
{
    const std::size_t before = BlocksNow();
    std::vector<QString> texts;
    QString inner;
    {
        const bulk::TextBlockScope scope;
        // Some 12 MB of texts of every short length: several blocks, each full to its end.
        for (int i = 0; i < 200000; ++i) {
            const std::string text = "subject-" + std::string(std::size_t(i % 61), char('a' + i % 26)) + std::to_string(i);
            texts.push_back(bulk::MakeText(text.data(), qsizetype(text.size())));
            if (i == 1000) {
                const bulk::TextBlockScope nested;
                inner = bulk::MakeText(u"inner", 5);
            }
        }
    }
    const std::size_t blocks = bulk::TextBlockCount() - before;
    EXPECT_GT(blocks, 3u);
    for (int i = 0; i < 200000; i += 997) {
        const std::string text = "subject-" + std::string(std::size_t(i % 61), char('a' + i % 26)) + std::to_string(i);
        ASSERT_EQ(texts[std::size_t(i)], QString::fromLatin1(text.data(), qsizetype(text.size()))) << i;
    }
    EXPECT_EQ(inner, QStringLiteral("inner"));

    // Held by another thread, which lets go of them after this one did.
    std::vector<QString> held = texts;
    texts.clear();
    bulk::FreeUnheldTexts();
    EXPECT_EQ(bulk::TextBlockCount(), before + blocks);
    std::thread([moved = std::move(held)]() mutable {
        bulk::FreeUnheldTexts(); // still held here
        moved.clear();
    }).join();
    bulk::FreeUnheldTexts();
    EXPECT_EQ(bulk::TextBlockCount(), before + 1) << "the nested scope's block, its text held";
    inner.clear();
    bulk::FreeUnheldTexts();
    EXPECT_EQ(bulk::TextBlockCount(), before);
}

TEST(TextBlocks, ScopesOnSeveralThreadsAtOnce)
{
    const std::size_t before = BlocksNow();
    std::vector<QStringList> lists(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < lists.size(); ++t)
        threads.emplace_back([&list = lists[t], t] {
            const bulk::TextBlockScope scope;
            for (int i = 0; i < 20000; ++i) {
                const std::string text = std::to_string(t) + "/" + std::to_string(i);
                list.append(bulk::MakeText(text.data(), qsizetype(text.size())));
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    for (std::size_t t = 0; t < lists.size(); ++t)
        EXPECT_EQ(lists[t][12345], QString::number(t) + QStringLiteral("/12345"));
    lists.clear();
    bulk::FreeUnheldTexts();
    EXPECT_EQ(bulk::TextBlockCount(), before);
}
