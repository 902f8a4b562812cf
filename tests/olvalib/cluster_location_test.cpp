// What names a directory on a cluster: the location (endpoints and key prefix) and the host's
// node file (its identity and TLS files).
#include <sys/stat.h>

#include "directory/trusted_file.h"
#include "directory/uuid_util.h"
#include "directory_fixture.h"

namespace olva::test {
namespace {

TEST(ClusterLocationTest, EndpointsTlsAndPrefixAreRead) {
  const auto one = dir::ParseClusterLocation("etcd://127.0.0.1:2379");
  ASSERT_TRUE(one.has_value());
  EXPECT_FALSE(one->tls);
  EXPECT_EQ(one->endpoints, std::vector<std::string>{"127.0.0.1:2379"});
  EXPECT_EQ(one->prefix, dir::kDefaultClusterPrefix);

  const auto several = dir::ParseClusterLocation("etcds://a.example:1,[::1]:65535,b:2379/x/y//");
  ASSERT_TRUE(several.has_value());
  EXPECT_TRUE(several->tls);
  EXPECT_EQ(several->endpoints, (std::vector<std::string>{"a.example:1", "[::1]:65535", "b:2379"}));
  EXPECT_EQ(several->prefix, "x/y") << "slashes at the end are dropped, inner ones kept";

  const auto slashOnly = dir::ParseClusterLocation("etcd://h:1/");
  ASSERT_TRUE(slashOnly.has_value());
  EXPECT_EQ(slashOnly->prefix, dir::kDefaultClusterPrefix);
}

TEST(ClusterLocationTest, MalformedLocationsAreRefused) {
  for (const char *location : {
           "/var/lib/tarne/directory.db", "etcd:/h:1", "etcds://", "etcd://h", "etcd://:2379",
           "etcd://h:0", "etcd://h:65536",  // no port, no host, range
           "etcd://h:99999999999999999999", "etcd://h:+80", "etcd://h:80x", "etcd://h:1,,h:2",
           "etcd://,h:1",                                    // an empty endpoint
           "etcd://h:1//p", "etcd://h:1/a//b", "etcd:///p",  // empty parts
       }) {
    EXPECT_FALSE(dir::ParseClusterLocation(location).has_value()) << location;
  }
  // The longest prefix, 1 KiB, then one byte more.
  const std::string longest = "etcd://h:1/" + std::string(1024, 'p');
  EXPECT_TRUE(dir::ParseClusterLocation(longest + "/").has_value());
  EXPECT_FALSE(dir::ParseClusterLocation(longest + "p").has_value());
}

class NodeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/olvalib-node-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    path_ = folder_ + "/node";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  void WriteText(const std::string &text, const std::string &path, mode_t mode = 0600) {
    std::ofstream(path, std::ios::trunc) << text;
    ASSERT_EQ(chmod(path.c_str(), mode), 0);  // whatever the umask
  }
  void WriteText(const std::string &text) { WriteText(text, path_); }
  std::vector<std::string> FolderContents() const {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder_)) {
      names.push_back(entry.path().filename());
    }
    return names;
  }
  std::string folder_, path_;
};

// Written owner-only in place, read back in order; never over a file without force, nor
// with an identity no directory could record.
TEST_F(NodeFileTest, WrittenOwnerOnlyInPlaceOnlyWithForceAndReadBack) {
  const OlvaUUID null{};
  for (const dir::DirectoryInfo &identity :
       std::vector<dir::DirectoryInfo>{{kSelf, {}},
                                       {kSelf, {kClusterA, kClusterA}},
                                       {kSelfMarker, {kClusterA}},
                                       {null, {kClusterA}},
                                       {kSelf, {null}},
                                       {kClusterA, {kClusterB, kClusterA}}}) {  // self a cluster
    std::string error;
    EXPECT_EQ(dir::WriteNodeFile(path_, {identity, {}, {}}, false, &error),
              TARNE_STATUS_BAD_PARAMETER);
    EXPECT_TRUE(FolderContents().empty());
  }
  WriteText("something of the operator's\n", path_, 0644);
  std::string error;
  const dir::NodeFile node{
      {kSelf, {kClusterB, kClusterA}}, {"/c/ca.crt", "/c/h.crt", "/c/h.key"}, {}};
  EXPECT_EQ(dir::WriteNodeFile(path_, node, false, &error), TARNE_STATUS_ALREADY_EXISTS);
  EXPECT_NE(error.find(path_), std::string::npos) << error;
  std::ifstream in(path_);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "something of the operator's\n");
  const mode_t previous = umask(0);  // the mode must not come from the umask
  const PEK_ReturnStatus written = dir::WriteNodeFile(path_, node, true, &error);
  umask(previous);
  ASSERT_EQ(written, TARNE_STATUS_SUCCESS) << error;
  struct stat info {};
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(FolderContents(), std::vector<std::string>{"node"}) << "no temporary left";

  dir::NodeFile read;
  ASSERT_TRUE(dir::ReadNodeFile(path_, &read, &error)) << error;
  EXPECT_EQ(dir::UuidToText(read.identity.self), dir::UuidToText(kSelf));
  ASSERT_EQ(read.identity.clusters.size(), 2u);
  EXPECT_EQ(dir::UuidToText(read.identity.clusters[0]), dir::UuidToText(kClusterB)) << "in order";
  EXPECT_EQ(dir::UuidToText(read.identity.clusters[1]), dir::UuidToText(kClusterA));
  EXPECT_EQ(read.tls.ca, "/c/ca.crt");
  EXPECT_EQ(read.tls.cert, "/c/h.crt");
  EXPECT_EQ(read.tls.key, "/c/h.key");

  // Without TLS files none are read back.
  ASSERT_EQ(dir::WriteNodeFile(path_, {{kSelf, {kClusterA}}, {}, {}}, true, &error), 0u) << error;
  ASSERT_TRUE(dir::ReadNodeFile(path_, &read, &error)) << error;
  EXPECT_FALSE(read.tls.Given());
}

TEST_F(NodeFileTest, MalformedFilesAreRefused) {
  const std::string self = "self " + dir::UuidToText(kSelf) + "\n";
  const std::string cluster = "cluster " + dir::UuidToText(kClusterA) + "\n";
  const std::string other = "cluster " + dir::UuidToText(kClusterB) + "\n";
  // A sound file first, with the comments and blank lines a file may hold.
  WriteText("# a host\n\n" + self + cluster + other + "ca /a\ncert /b\nkey /c\n");
  dir::NodeFile read;
  std::string error;
  ASSERT_TRUE(dir::ReadNodeFile(path_, &read, &error)) << error;
  for (const std::string &text : {
           std::string(), cluster, self,                             // no self, no cluster
           self + self + cluster,                                    // two selves
           self + cluster + cluster,                                 // a cluster twice
           "self " + dir::UuidToText(kClusterA) + "\n" + cluster,    // self one of its clusters
           "self 00000002-0000-0000-0000-000000000000\n" + cluster,  // the self marker
           "self 00000000-0000-0000-0000-000000000000\n" + cluster,  // null
           "self not-a-uuid\n" + cluster, self + "cluster\n",        // bad UUIDs
           self + cluster + "owner " + dir::UuidToText(kClusterB) + "\n",  // unknown line
           " " + self + cluster,                                           // indented
           self + cluster + "ca /a\nca /b\n",                              // a TLS file twice
           self + cluster + "cert\n", self + cluster + "key \n",           // empty paths
       }) {
    WriteText(text);
    error.clear();
    EXPECT_FALSE(dir::ReadNodeFile(path_, &read, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
  std::filesystem::remove(path_);
  EXPECT_FALSE(dir::ReadNodeFile(path_, &read, &error));
  EXPECT_NE(error.find(path_), std::string::npos) << error;
}

// One row per kind of file the library must refuse, or take, as a node file or a TLS file.
// A FIFO, an endless device and a file the group may write are the end-to-end case's
// (untrusted_node_and_key_files), where the programs must also end at once.
TEST_F(NodeFileTest, OnlyFilesThatCanBeTrustedAreRead) {
  const std::string node =
      "self " + dir::UuidToText(kSelf) + "\ncluster " + dir::UuidToText(kClusterA) + "\n";
  const std::string pem = "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n";
  // With a comment line that makes the file exactly that long.
  const auto padded = [](const std::string &start, size_t size) {
    return start + "#" + std::string(size - start.size() - 2, 'x') + "\n";
  };
  enum Reader { kNode, kAuthority, kKey };
  enum Shape { kFile, kLink, kOtherUsers };
  struct Row {
    const char *what;
    Reader reader;
    Shape shape;
    std::string content;
    mode_t mode;
    const char *refusal;  // nullptr: read; else the message, PATH standing for the path
  };
  const char *nodeWritable = "node file PATH is writable by group or others (chmod go-w PATH)";
  const char *keyOpen = "key file PATH is open to group or others (chmod 600 PATH)";
  const Row rows[] = {
      {"owner-only", kNode, kFile, node, 0600, nullptr},
      {"readable by all", kNode, kFile, node, 0644, nullptr},
      {"a link to a sound file", kNode, kLink, node, 0600, nullptr},
      {"other-writable", kNode, kFile, node, 0602, nodeWritable},
      // Root too: another user could rewrite it.
      {"another user's", kNode, kOtherUsers, node, 0600,
       "node file PATH is owned by uid 4242, not by this user (uid 0) or root (chown 0 PATH)"},
      {"64 KiB", kNode, kFile, padded(node, size_t{64} * 1024), 0600, nullptr},
      {"a byte more", kNode, kFile, padded(node, size_t{64} * 1024 + 1), 0600,
       "node file PATH is larger than 65536 bytes"},
      {"a key for its owner only", kKey, kFile, pem, 0600, nullptr},
      {"a key the group reads", kKey, kFile, pem, 0640, keyOpen},
      {"a key others read", kKey, kFile, pem, 0604, keyOpen},
      {"an empty key", kKey, kFile, "", 0600, "key file PATH is empty"},
      {"an authority of 1 MiB all may read", kAuthority, kFile, padded(pem, size_t{1024} * 1024),
       0644, nullptr},
      {"a byte more", kAuthority, kFile, padded(pem, size_t{1024} * 1024 + 1), 0644,
       "authority file PATH is larger than 1048576 bytes"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove_all(path_);
    const std::string path = path_;
    switch (row.shape) {
      case kFile:
        WriteText(row.content, path, row.mode);
        break;
      case kLink:
        WriteText(row.content, path_ + ".target", row.mode);
        std::filesystem::create_symlink(path_ + ".target", path);
        break;
      case kOtherUsers:  // only root can give a file away
        WriteText(row.content, path, row.mode);
        if (geteuid() != 0) continue;
        ASSERT_EQ(chown(path.c_str(), 4242, 4242), 0);
        break;
    }
    std::string error;
    bool read = false;
    if (row.reader == kNode) {
      dir::NodeFile node;
      read = dir::ReadNodeFile(path, &node, &error);
    } else {
      std::string ca, cert, key;
      const dir::TlsFiles files{row.reader == kAuthority ? path : "", "",
                                row.reader == kKey ? path : ""};
      read = dir::ReadTlsFiles(files, &ca, &cert, &key, &error);
    }
    std::string expected = row.refusal == nullptr ? "" : row.refusal;
    for (size_t at; (at = expected.find("PATH")) != std::string::npos;) {
      expected.replace(at, 4, path);
    }
    EXPECT_EQ(read, row.refusal == nullptr) << error;
    EXPECT_EQ(error, expected);
  }
}

}  // namespace
}  // namespace olva::test
