#pragma once
// Helpers of the PDF writer tests: serialising values into memory, a fixed identifier
// source, reading files back, JPEG files made in code (real ones through Qt, and bare
// headers for the kinds Qt cannot write), and the outside readers qpdf and pdftoppm.

#include "print/pdf/Pdf.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pdf_test {

inline std::string Serialise(const CPdf::VALUE &value, int indent)
{
    CPdf::MEMORY_SINK sink;
    value.Write(sink, indent);
    return sink.Bytes();
}

// Identifier bytes 0x00, 0x11, ... 0xFF: golden files stay byte-exact.
inline CPdf::OPTIONS FixedIdOptions()
{
    CPdf::OPTIONS options;
    options.random = [](std::uint8_t *bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            bytes[i] = std::uint8_t(i * 0x11);
    };
    return options;
}

inline std::string Local(const QString &path) { return QFile::encodeName(path).toStdString(); }

inline std::string ReadAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::string();
    const QByteArray bytes = f.readAll();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

inline bool WriteAll(const QString &path, const std::string &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

// Every entry of a folder other than . and ..: a failed or aborted document leaves none.
inline QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

inline QImage Filled(int w, int h, QRgb colour)
{
    QImage img(w, h, QImage::Format_RGB888);
    img.fill(colour);
    return img;
}

inline QImage FilledGrey(int w, int h, int grey)
{
    QImage img(w, h, QImage::Format_Grayscale8);
    img.fill(qRgb(grey, grey, grey));
    return img;
}

inline bool SaveJpeg(const QImage &image, const QString &path)
{
    return image.save(path, "JPEG", 95);
}

// A bare JPEG header: SOI, an APP0 segment, then a frame header of the given marker,
// precision, size and component count (and nothing after it).
inline std::string JpegHeader(std::uint8_t frameMarker, int precision, int width, int height, int components)
{
    std::string bytes = "\xFF\xD8";
    bytes += std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
    const int length = 8 + 3 * components;
    bytes += char(0xFF);
    bytes += char(frameMarker);
    bytes += char(length >> 8);
    bytes += char(length & 0xFF);
    bytes += char(precision);
    bytes += char(height >> 8);
    bytes += char(height & 0xFF);
    bytes += char(width >> 8);
    bytes += char(width & 0xFF);
    bytes += char(components);
    for (int c = 0; c < components; ++c) {
        bytes += char(c + 1);
        bytes += char(0x11);
        bytes += char(0);
    }
    return bytes;
}

// The object offsets of a finished file, read from its cross-reference table; empty when
// the table cannot be found.
inline std::vector<std::size_t> XrefOffsets(const std::string &pdf)
{
    const std::size_t start = pdf.rfind("startxref\r\n");
    if (start == std::string::npos)
        return {};
    const std::size_t xref = std::stoul(pdf.substr(start + 11));
    if (pdf.compare(xref, 6, "xref\r\n") != 0)
        return {};
    std::size_t pos = xref + 6;
    const std::size_t lineEnd = pdf.find("\r\n", pos);
    const std::size_t count = std::stoul(pdf.substr(pos + 2, lineEnd - pos - 2));
    pos = lineEnd + 2;
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < count; ++i, pos += 20)
        offsets.push_back(std::stoul(pdf.substr(pos, 10)));
    return offsets;
}

// Object n as written, from "n 0 obj" to the empty line after "endobj".
inline std::string ObjectAt(const std::string &pdf, std::uint32_t n)
{
    const std::vector<std::size_t> offsets = XrefOffsets(pdf);
    if (n == 0 || n >= offsets.size() || offsets[n] == 0)
        return std::string();
    const std::size_t end = pdf.find("\r\nendobj\r\n\r\n", offsets[n]);
    return end == std::string::npos ? std::string() : pdf.substr(offsets[n], end + 12 - offsets[n]);
}

// The bytes between "stream" CR LF and the "endstream" of an object.
inline std::string StreamBytes(const std::string &object)
{
    const std::size_t start = object.find("\r\nstream\r\n");
    const std::size_t end = object.rfind("endstream\r\n");
    if (start == std::string::npos || end == std::string::npos || end < start + 10)
        return std::string();
    std::string bytes = object.substr(start + 10, end - start - 10);
    if (!bytes.empty()) {
        // A stream with bytes has a line end before endstream.
        if (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0)
            return "<no line end before endstream>";
        bytes.resize(bytes.size() - 2);
    }
    return bytes;
}

struct ToolResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline ToolResult RunTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    ToolResult r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        r.err = "did not finish: " + program.toUtf8();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// qpdf --check: exit 0 and no warnings.
inline ::testing::AssertionResult QpdfAccepts(const QString &pdf)
{
    const ToolResult r = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
    if (r.exitCode == 0 && !r.out.contains("WARNING") && r.err.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "qpdf --check exit " << r.exitCode << "\n"
                                         << r.out.toStdString() << r.err.toStdString();
}

} // namespace pdf_test
