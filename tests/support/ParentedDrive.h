#pragma once

#include <concepts>
#include <tuple>
#include <utility>

namespace QuillonTest
{

// A drive with its parent adapter, as a scan leaves every drive. The adapter is built first
// (from nothing, or from its own arguments) so the drive can point at it for its whole life.
template <class AdapterType, class DriveType>
class ParentedDrive
{
public:
    ParentedDrive() { drive.SetParent(&adapter); }

    template <class... DriveArgs>
        requires(sizeof...(DriveArgs) > 0 && std::constructible_from<DriveType, DriveArgs...>)
    explicit ParentedDrive(DriveArgs&&... driveArgs) : drive(std::forward<DriveArgs>(driveArgs)...)
    {
        drive.SetParent(&adapter);
    }

    // Builds each part from its own arguments, as std::pair does.
    template <class... AdapterArgs, class... DriveArgs>
    ParentedDrive(std::piecewise_construct_t, std::tuple<AdapterArgs...> adapterArgs,
                  std::tuple<DriveArgs...> driveArgs)
        : adapter(std::make_from_tuple<AdapterType>(std::move(adapterArgs))),
          drive(std::make_from_tuple<DriveType>(std::move(driveArgs)))
    {
        drive.SetParent(&adapter);
    }

    ParentedDrive(const ParentedDrive&) = delete;
    ParentedDrive& operator=(const ParentedDrive&) = delete;

    AdapterType adapter;
    DriveType drive;
};

} // namespace QuillonTest
