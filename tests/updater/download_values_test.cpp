/*
 * Tests two pure helpers of the downloader. classify_status treats 2xx codes as success and only
 * 301, 302, 303, 307 and 308 as redirects, so 300 and 304 fail. resolve_location resolves a
 * Location value against the current URL, drops any fragment, and gives nullopt for an empty or
 * unparsable value.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "updater/download.hpp"

namespace telmor::updater {
namespace {

TEST(DownloadStatus, OnlyTwoHundredsSucceedAndFiveCodesRedirect) {
    struct Case {
        unsigned status;
        StatusKind kind;
    };
    const Case cases[] = {
        {200, StatusKind::Success},  {204, StatusKind::Success},  {299, StatusKind::Success},
        {301, StatusKind::Redirect}, {302, StatusKind::Redirect}, {303, StatusKind::Redirect},
        {307, StatusKind::Redirect}, {308, StatusKind::Redirect}, {300, StatusKind::Failure},
        {304, StatusKind::Failure},  {199, StatusKind::Failure},  {404, StatusKind::Failure},
        {500, StatusKind::Failure},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classify_status(c.status), c.kind) << c.status;
}

TEST(DownloadStatus, LocationsResolveAgainstTheCurrentUrl) {
    struct Case {
        std::string from, location;
        std::optional<std::string> to;
    };
    // A relative name replaces the last path segment (x/y.tgz becomes x/z.tgz). A leading slash
    // replaces the whole path. A leading // keeps only the scheme. A redirect from https to http
    // is still resolved.
    const Case cases[] = {
        {"https://a.test/x/y.tgz", "https://b.test/z.tgz", "https://b.test/z.tgz"},
        {"https://a.test/x/y.tgz", "/z.tgz", "https://a.test/z.tgz"},
        {"https://a.test/x/y.tgz", "z.tgz", "https://a.test/x/z.tgz"},
        {"https://a.test/x/y.tgz", "//c.test/w", "https://c.test/w"},
        {"https://a.test/x/y.tgz", "http://a.test/y.tgz", "http://a.test/y.tgz"},
        {"https://a.test/x/y.tgz", "z.tgz#frag", "https://a.test/x/z.tgz"},
        {"https://a.test/x/y.tgz", "", std::nullopt},
        {"https://a.test/x/y.tgz", "ht tp://bad", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolve_location(c.from, c.location), c.to) << c.location;
}

}  // namespace
}  // namespace telmor::updater
