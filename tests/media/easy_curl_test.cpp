// Requests and responses over the network table, against a local server.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "EasyCurl.h"
#include "local_http_server.h"
#include "media_test_support.h"
#include "temp_folder.h"

namespace {

using EasyCurl::CHttpRequest;
using EasyCurl::CHttpResponse;

CString Wide(const std::string& s) { return CString(win32::Utf8ToUtf16(s)); }

// Each test gets its own server, so the request log starts empty and the request counts below are
// exact.
class EasyCurlTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(mediatest::LoadNetLibrary()); }
  LocalHttpServer server_;
};

TEST_F(EasyCurlTest, GetGivesBodyStatusAndEffectiveUrl) {
  CHttpRequest req;
  ASSERT_EQ(req.SetUrl(Wide(server_.Url("/file/1000"))), S_OK);
  std::shared_ptr<CHttpResponse> resp;
  ASSERT_EQ(req.Perform(resp), S_OK);
  ASSERT_NE(resp, nullptr);
  EXPECT_EQ(resp->GetStatusCode(), 200);
  EXPECT_EQ(std::string(win32::Utf16ToUtf8(resp->GetEffectiveUrl().Str())),
            server_.Url("/file/1000"));
  uint32_t size = 0;
  const unsigned char* data = resp->GetData(&size);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(size, 1000u);
  // Compares every byte, so a lost or swapped block is caught even when the size is right.
  for (uint32_t i = 0; i < size; ++i)
    ASSERT_EQ(static_cast<char>(data[i]), LocalHttpServer::Pattern(i));
  EXPECT_NE(resp->GetHeaderText().find("Content-Length: 1000"), std::string::npos);
  // After a full transfer the expected total and the received count agree.
  EXPECT_EQ(req.GetEasyCurl()->TotalBytes(), 1000u);
  EXPECT_EQ(req.GetEasyCurl()->NowBytes(), 1000u);
}

TEST_F(EasyCurlTest, PostBodyOutlivesTheCallersTextAndHeadersArrive) {
  CHttpRequest req;
  ASSERT_EQ(req.SetUrl(Wide(server_.Url("/echo"))), S_OK);
  // AddHeader takes name and value apart, while AppendHeader takes one finished header line. Both
  // must reach the server.
  EXPECT_TRUE(req.AddHeader(u"Content-Type", u"application/x-www-form-urlencoded"));
  EXPECT_TRUE(req.AppendHeader(u"X-Test: one two"));
  ASSERT_EQ(EasyCurl::SetOpt(req.GetHandle(), CURLOPT_POST, 1L), 0);
  {
    std::string body = "p=jnvhh&content=a+b/c==";
    ASSERT_EQ(req.GetEasyCurl()->SetPostBody(body.data(), body.size()), 0);
    // Overwrites the text in place at its old length. Had only the pointer been kept, the server
    // would receive 23 X characters.
    body.assign(body.size(), 'X');  // the caller's text changes before the transfer
  }
  std::shared_ptr<CHttpResponse> resp;
  ASSERT_EQ(req.Perform(resp), S_OK);
  auto got = server_.Requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "POST");
  // The characters +, / and = arrive unchanged: the body is sent as given, without URL encoding.
  EXPECT_EQ(got[0].body, "p=jnvhh&content=a+b/c==");
  auto ct = got[0].headers.find("Content-Type");
  ASSERT_NE(ct, got[0].headers.end());
  EXPECT_EQ(ct->second, "application/x-www-form-urlencoded");
  auto xt = got[0].headers.find("X-Test");
  ASSERT_NE(xt, got[0].headers.end());
  EXPECT_EQ(xt->second, "one two");
}

// A CEasyCurl transfers once. A repeated Perform returns 0, the same as success, but sends
// nothing, so a new transfer needs a new object.
TEST_F(EasyCurlTest, SecondPerformReturnsZeroWithoutATransfer) {
  auto curl = std::make_shared<CEasyCurl>();
  ASSERT_TRUE(curl->HasHandle());
  // libcurl copies string options, so the temporary URL may end with this statement.
  ASSERT_EQ(EasyCurl::SetOpt(curl->GetHandle(), CURLOPT_URL, server_.Url("/file/10").c_str()), 0);
  EXPECT_EQ(curl->Perform(CString(), false), 0);
  EXPECT_EQ(curl->Perform(CString(), false), 0);
  EXPECT_EQ(server_.Requests().size(), 1u);
}

TEST_F(EasyCurlTest, ResponseWithoutBodyGivesNull) {
  CHttpRequest req;
  ASSERT_EQ(req.SetUrl(Wide(server_.Url("/empty"))), S_OK);
  std::shared_ptr<CHttpResponse> resp;
  ASSERT_EQ(req.Perform(resp), S_OK);
  // Starts at 7 so that the 0 below proves GetData writes the size even when it returns null.
  uint32_t size = 7;
  EXPECT_EQ(resp->GetData(&size), nullptr);
  EXPECT_EQ(size, 0u);
}

// S_OK means that a response came back; a 404 doesn't turn Perform into a failure.
TEST_F(EasyCurlTest, HttpErrorStatusStillGivesAResponse) {
  CHttpRequest req;
  ASSERT_EQ(req.SetUrl(Wide(server_.Url("/status/404"))), S_OK);
  std::shared_ptr<CHttpResponse> resp;
  ASSERT_EQ(req.Perform(resp), S_OK);
  EXPECT_EQ(resp->GetStatusCode(), 404);
}

// Perform returns S_OK even for a transfer that was cut short, so a caller that cares must read
// CurlResult as well.
TEST_F(EasyCurlTest, AbortFlagEndsTheTransferWith42AndStillGivesAResponse) {
  CHttpRequest req;
  ASSERT_EQ(req.SetUrl(Wide(server_.Url("/drip/100000/1000/10"))), S_OK);
  // The hook runs during the transfer and raises the flag once 2000 of the 100000 bytes are in, so
  // the abort falls in the middle.
  req.GetEasyCurl()->SetProgressHook(
      [](CEasyCurl* c, void*) {
        if (c->NowBytes() >= 2000) c->SetAbort(1);
      },
      nullptr);
  std::shared_ptr<CHttpResponse> resp;
  ASSERT_EQ(req.Perform(resp), S_OK);
  ASSERT_NE(resp, nullptr);
  EXPECT_EQ(req.GetEasyCurl()->CurlResult(), CURLE_ABORTED_BY_CALLBACK);
  EXPECT_LT(req.GetEasyCurl()->NowBytes(), 100000u);
}

// The counterpart to the 404 and abort cases: with no answer at all, Perform returns E_FAIL and
// the response pointer stays null.
TEST_F(EasyCurlTest, RefusedConnectionFailsWithoutResponse) {
  CHttpRequest req;
  ASSERT_EQ(req.SetUrl(u"http://127.0.0.1:1/nothing"), S_OK);
  std::shared_ptr<CHttpResponse> resp;
  EXPECT_EQ(req.Perform(resp), E_FAIL);
  EXPECT_EQ(resp, nullptr);
}

TEST_F(EasyCurlTest, FileTargetGetsTheBodyAndReadsBack) {
  TempFolder dir;
  CHttpRequest req;
  ASSERT_EQ(req.SetUrl(Wide(server_.Url("/file/5000"))), S_OK);
  std::shared_ptr<CHttpResponse> resp;
  ASSERT_EQ(req.Perform(resp, dir.Wide("out file.bin")), S_OK);
  std::ifstream in(dir.Path() + "/out file.bin", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  ASSERT_EQ(ss.str().size(), 5000u);
  EXPECT_EQ(ss.str()[4999], LocalHttpServer::Pattern(4999));
  // The body went to the file, yet GetData still hands it out in full, so callers needn't know
  // which target was used.
  uint32_t size = 0;
  const unsigned char* data = resp->GetData(&size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 5000u);
  EXPECT_EQ(static_cast<char>(data[123]), LocalHttpServer::Pattern(123));
}

// The target is opened before the request is sent. A bad path gives -1 and the server sees no
// request.
TEST_F(EasyCurlTest, TargetFileThatCannotBeCreatedFailsBeforeAnyTransfer) {
  auto curl = std::make_shared<CEasyCurl>();
  ASSERT_EQ(EasyCurl::SetOpt(curl->GetHandle(), CURLOPT_URL, server_.Url("/file/10").c_str()), 0);
  EXPECT_EQ(curl->Perform(u"/nonexistent-folder/x.bin", true), -1);
  EXPECT_TRUE(server_.Requests().empty());
}

}  // namespace
