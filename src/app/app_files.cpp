// File index, recent files and compression.
#include "app/app.hpp"

namespace tulvo {

void App::stopFiles() {}
void App::startFiles() {}

std::vector<Item> App::SearchFiles(std::string) { return {}; }
std::string App::ReindexFiles() { return "File indexer not initialized"; }
json App::GetFileIndexStats() { return nullptr; }
std::string App::CompressFile(std::string) { return "Error: compression is not available"; }

}  // namespace tulvo
