// Placeholder so the library exists before its first class lands.
namespace { [[maybe_unused]] int placeholder_platform_image; }
