// Boost.URL is header-only in this Boost; its compiled part is built here, once.
#include <boost/url/src.hpp>
