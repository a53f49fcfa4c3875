#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>
#include <thread>

#include "core/fileutil.hpp"
#include "os/linux/linux_os.hpp"
#include "support/fake_service.hpp"
#include "support/temp_home.hpp"

namespace tulvo::os {
namespace {

namespace fs = std::filesystem;

class LinuxOsTest : public test::TempHomeTest {};

TEST_F(LinuxOsTest, SecretsRoundTripUnderA0600KeyFileAndFailUnderAnotherKey) {
  unsetenv("DBUS_SESSION_BUS_ADDRESS");  // the key file path, not the Secret Service
  fs::path key = tempHome.home() / ".config" / "tulvo" / "key";
  auto secrets = makeLinuxSecrets(key);
  auto blob = secrets->protect("sk-secret");
  ASSERT_TRUE(blob);
  EXPECT_EQ(blob->find("sk-secret"), std::string::npos);
  EXPECT_EQ(*secrets->unprotect(*blob), "sk-secret");
  EXPECT_EQ(*makeLinuxSecrets(key)->unprotect(*blob), "sk-secret") << "same user, next run";
  struct stat st{};
  ASSERT_EQ(stat(key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(fs::file_size(key), 32u);
  EXPECT_NE(*secrets->protect("x"), *secrets->protect("x")) << "fresh nonce each time";

  auto other = makeLinuxSecrets(tempHome.home() / "other-user-key");
  EXPECT_FALSE(other->unprotect(*blob));
  std::string tampered = *blob;
  tampered[tampered.size() / 2] ^= 1;
  EXPECT_FALSE(secrets->unprotect(tampered));
  EXPECT_FALSE(secrets->unprotect("short"));
  EXPECT_EQ(*secrets->unprotect(*secrets->protect("")), "");
}

TEST_F(LinuxOsTest, DrivesAreRootDisksAndNetworkMountsOnly) {
  fs::path mounts = tempHome.home() / "mounts";
  ASSERT_TRUE(writeFile(mounts,
                        "overlay / overlay rw 0 0\n"
                        "proc /proc proc rw 0 0\n"
                        "tmpfs /tmp tmpfs rw 0 0\n"
                        "/dev/sdb1 /mnt/my\\040data ext4 rw 0 0\n"
                        "/dev/sdb1 /mnt/my\\040data ext4 rw 0 0\n"
                        "server:/x /net/share nfs4 rw 0 0\n"
                        "/dev/loop0 /snap/core/1 squashfs ro 0 0\n"
                        "/dev/sda2 /run/media/x ext4 rw 0 0\n"
                        "/dev/sdc1 /boot/efi vfat rw 0 0\n"));
  auto drives = makeLinuxDrives(mounts)->systemDrives();
  std::vector<std::string> roots;
  for (const auto& d : drives) roots.push_back(d.root);
  EXPECT_EQ(roots, (std::vector<std::string>{"/", "/mnt/my data", "/net/share"}));
}

TEST_F(LinuxOsTest, IndexRootsAreTheHomeFolderAndTheUsersVolumes) {
  fs::path mounts = tempHome.home() / "mounts";
  ASSERT_TRUE(writeFile(mounts,
                        "/dev/sda1 / ext4 rw 0 0\n"
                        "/dev/sda3 /home ext4 rw 0 0\n"
                        "/dev/sdb1 /media/ann/USB\\040STICK vfat rw 0 0\n"
                        "/dev/sdb2 /media/bob/theirs vfat rw 0 0\n"
                        "/dev/sdc1 /run/media/ann/disk ext4 rw 0 0\n"
                        "/dev/sdc2 /run/user/1000/doc fuse rw 0 0\n"
                        "/dev/sdd1 /mnt/data ext4 rw 0 0\n"
                        "tmpfs /mnt/ram tmpfs rw 0 0\n"
                        "/dev/sde1 /srv ext4 rw 0 0\n"));
  auto drives = makeLinuxDrives(mounts, "/home/ann", "ann");
  std::vector<std::string> roots;
  for (const auto& d : drives->indexRoots()) roots.push_back(d.root);
  EXPECT_EQ(roots, (std::vector<std::string>{"/home/ann", "/media/ann/USB STICK", "/mnt/data",
                                             "/run/media/ann/disk"}));
  EXPECT_FALSE(drives->indexHiddenByDefault());
  // The disks list itself is unchanged.
  roots.clear();
  for (const auto& d : drives->systemDrives()) roots.push_back(d.root);
  EXPECT_EQ(roots, (std::vector<std::string>{"/", "/home", "/media/ann/USB STICK",
                                             "/media/bob/theirs", "/mnt/data", "/srv"}));
}

TEST_F(LinuxOsTest, AutostartEntryComesAndGoes) {
  fs::path dir = tempHome.home() / ".config" / "autostart";
  auto a = makeXdgAutostart(dir);
  ASSERT_TRUE(a->enable("/opt/my apps/tulvo"));
  auto text = readFile(dir / "Tulvo.desktop");
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("Name=Tulvo\n"), std::string::npos);
  EXPECT_NE(text->find("Exec=\"/opt/my apps/tulvo\"\n"), std::string::npos);
  EXPECT_TRUE(a->isEnabled());
  ASSERT_TRUE(a->disable());
  ASSERT_TRUE(a->disable()) << "a missing entry is not an error";
  EXPECT_FALSE(fs::exists(dir / "Tulvo.desktop"));
}

TEST_F(LinuxOsTest, SingleInstanceLockIsExclusiveAndCarriesMessages) {
  auto si = makeLinuxSingleInstance();
  std::string name = "tulvo-test-" + std::to_string(getpid());
  auto first = si->acquire(name);
  ASSERT_TRUE(first && *first);
  auto second = si->acquire(name);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, nullptr);
  std::promise<std::string> got;
  (*first)->serve([&](const std::string& m) { got.set_value(m); });
  ASSERT_TRUE(si->send(name, "toggle"));
  auto fut = got.get_future();
  ASSERT_EQ(fut.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(fut.get(), "toggle");
  first->reset();
  auto third = si->acquire(name);
  ASSERT_TRUE(third && *third) << "released when the holder goes away";
  EXPECT_FALSE(si->send(name + "-none", "toggle"));
}

TEST_F(LinuxOsTest, SpawnPassesArgumentsVerbatimWithoutAShell) {
  auto sp = makeLinuxSpawn();
  auto out = sp->output({"printf", "%s|", "a b", "$(touch x)", ";rm -rf /"});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->exitCode, 0);
  EXPECT_EQ(out->output, "a b|$(touch x)|;rm -rf /|");
  EXPECT_FALSE(fs::exists("x"));
  EXPECT_FALSE(sp->run({"false"}));
  EXPECT_TRUE(sp->run({"true"}));
  EXPECT_FALSE(sp->run({"/no/such/program"}));
  EXPECT_FALSE(sp->run({}));
}

TEST_F(LinuxOsTest, HttpClientTalksToALocalServiceAndTimesOut) {
  test::FakeService svc;
  test::Gate late;  // /slow answers only once the client has given up (or the test ends)
  svc.server().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.get_header_value("X-Test") + ":" + req.body, "text/plain");
  });
  svc.server().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
    late.wait();
    res.set_content("late", "text/plain");
  });
  svc.start();
  auto http = makeCurlHttpClient();
  HttpRequest req;
  req.method = "POST";
  req.url = svc.url() + "/echo";
  req.headers = {{"X-Test", "h"}};
  req.body = "body";
  auto r = http->send(req);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "h:body");
  auto missing = http->get(svc.url() + "/nothing", std::chrono::seconds(2));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  auto slow = http->get(svc.url() + "/slow", std::chrono::milliseconds(200));
  EXPECT_FALSE(slow) << "the total time-out applies";
  EXPECT_FALSE(http->get("http://127.0.0.1:1/", std::chrono::seconds(2)));
}

}  // namespace
}  // namespace tulvo::os
